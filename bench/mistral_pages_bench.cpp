// What the DTU setting pages cost on the UI thread: making the five pages
// (the Modbus page with its 30 sensor record pages), filling every field
// after a read (one batch of 446 values, as a Reload does), and reading
// every field back (one batch, as a Save does). Offscreen; figures only.
//
//   mistral_pages_bench [rounds]     default 50

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dtu_configurator/dtu_catalogue.h"
#include "pages/dtu/linden_page_set.h"

namespace {

// Values every field can show: a number that is a position of every list
// and a code of every coded list (0 or 1), varied per round so each fill
// changes every field.
std::vector<CPageFields::CFieldValue> Values(int round) {
  std::vector<CPageFields::CFieldValue> values;
  for (int key = CDtuCatalogue::kFirstParameterKey; key <= CDtuCatalogue::kLastParameterKey; ++key) {
    if (CDtuCatalogue::FieldsOf(key).empty()) continue;
    values.push_back({key, 0, std::to_string(round % 2)});
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

  QElapsedTimer timer;
  QWidget host;
  timer.start();
  CLindenPageSet pages(&host);
  const double buildMs = timer.nsecsElapsed() / 1e6;

  std::vector<CPageFields::CFieldRef> refs;
  for (const CPageFields::CFieldValue& v : Values(0)) refs.emplace_back(v.key, v.instance);
  double fillMs = 0;
  double readMs = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto values = Values(round);
    timer.restart();
    pages.FillPageFields(values);
    fillMs += timer.nsecsElapsed() / 1e6;
    timer.restart();
    const auto texts = pages.ReadPageFields(refs);
    readMs += timer.nsecsElapsed() / 1e6;
    if (texts.size() != refs.size()) return 1;
  }
  std::printf("== DTU setting pages, %zu fields, %d rounds\n", refs.size(), rounds);
  std::printf("make the five pages        %8.2f ms\n", buildMs);
  std::printf("fill every field (Reload)  %8.2f ms per batch\n", fillMs / rounds);
  std::printf("read every field (Save)    %8.2f ms per batch\n", readMs / rounds);
  return 0;
}
