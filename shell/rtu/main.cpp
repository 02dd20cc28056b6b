// quarto: the RTU configurator. quarto [--port DEVICE]

#include "shell/common/program_main.h"
#include "shell/rtu/quarto_app.h"

int main(int argc, char** argv) { return RunProgram<CQuartoApp>(argc, argv, "quarto"); }
