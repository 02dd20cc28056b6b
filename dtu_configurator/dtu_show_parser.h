#pragma once
// The DTU's listing parser: the reply parser of "AT+SHOW" and the reader of
// a DTU configuration file. Each complete line stores into the first value
// row whose show label begins it, in device form.

#include <string_view>

#include "dtu_configurator/dtu_catalogue.h"

// 1 when at least one row was stored, otherwise 0.
int ParseDtuShow(CDtuCatalogue& catalogue, std::string_view text);
