// The DTU listing parser: which row a line lands in and what value it stores.
#include <gtest/gtest.h>

#include <string>

#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_show_parser.h"

namespace {

// Each case gives the input text, the expected ParseDtuShow result, the row key read afterwards
// and that row's expected stored value; a null value means 199 'a' characters.
struct ShowCase {
  const char* name;
  std::string text;
  int result;
  int key;
  const char* value;  // device form after parsing
};

TEST(DtuShowParser, Lines) {
  const ShowCase cases[] = {
      {"plain value", "Modem's ID number  12345678\r\n", 1, 0, "12345678"},
      {"blank ends the value", "Access Point Name: my apn\r\n", 1, 32, "my"},
      {"dot is empty", "Access Point Name: .\r\n", 1, 32, ""},
      {"dot prefix is empty", "Access Point Name: .abc\r\n", 1, 32, ""},
      {"CR right after the label is empty", "Access Point Name:\r\n", 1, 32, ""},
      {"label alone without CR", "Access Point Name:\n", 0, 32, "keep"},
      {"value runs to the LF", "Access Point Name: cmnet\n", 0, 32, "keep"},
      {"unended last line", "Access Point Name: cmnet\r", 0, 32, "keep"},
      {"serial format kept in device form", "Serial port commu mode  8-EVN-1\r\n", 1, 5, "8-EVN-1"},
      {"label with trailing blank", "Should Return To Main Server  Y\r\n", 1, 37, "Y"},
      {"sensor label", "devAddr10 :  17\r\n", 1, 96, "17"},
      {"clock line", "System Time:  2024-05-01\r\n", 1, 454, "2024-05-01"},
      {"echo and OK", "AT+SHOW\r\n\r\nOK\r\n", 0, 32, "keep"},
      {"value cut to 199", "Access Point Name: " + std::string(230, 'a') + "\r\n", 1, 32, nullptr},
  };
  // A fresh catalogue for each case keeps one case's stored values out of the next.
  for (const ShowCase& c : cases) {
    CDtuCatalogue catalogue;
    // Row 32 is preset to "keep", so cases that return 0 show the parser left it untouched; every
    // 0 result here pairs with "keep".
    catalogue.StoreDeviceValue(32, "keep");
    EXPECT_EQ(ParseDtuShow(catalogue, c.text), c.result) << c.name;
    const std::string expected = c.value ? c.value : std::string(199, 'a');
    // value_or("?") makes a row holding no value fail the comparison instead of passing as empty.
    EXPECT_EQ(catalogue.GetDeviceValue(c.key).value_or("?"), expected) << c.name;
  }
}

TEST(DtuShowParser, OneLineStoresOneRowOnly) {
  CDtuCatalogue catalogue;
  // "devAddr1 :" must not take the line of record 10 or 11.
  const std::string text = "devAddr11 :  5\r\ndevAddr1 :  3\r\n";
  ASSERT_EQ(ParseDtuShow(catalogue, text), 1);
  EXPECT_EQ(catalogue.GetDeviceValue(87).value_or("?"), "3");
  EXPECT_EQ(catalogue.GetDeviceValue(97).value_or("?"), "5");
  // Key 96 is the row the devAddr10 label fills in the sensor case; it must read empty, so neither
  // 5 nor 3 landed there.
  EXPECT_EQ(catalogue.GetDeviceValue(96).value_or("?"), "");
}

}  // namespace
