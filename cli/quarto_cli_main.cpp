// quarto-cli: configures an RTU from the command line.
#include "cli/cli_main.h"

int main(int argc, char** argv) { return cli_main::Main(CCliProgram::kQuarto, argc, argv); }
