/*
 * Splits the listing into lines and matches each line to a value row by its label prefix. The text
 * after the label is stored in device form.
 */
#include "dtu_configurator/dtu_show_parser.h"

#include "configurator/listing_lines.h"

int ParseDtuShow(CDtuCatalogue& catalogue, std::string_view text) {
  int result = 0;
  ForEachListingLine(text, [&](std::string_view line) {
    const CDtuValueRowInfo* row = CDtuCatalogue::MatchShowLabel(line);
    if (!row) return;
    if (const auto value = ExtractListingValue(line.substr(row->label.size()))) {
      catalogue.StoreDeviceValue(row->key, *value);
      // A matched line whose value cannot be extracted leaves the result unchanged.
      result = 1;
    }
  });
  return result;
}
