// mistral: the DTU configurator. mistral [--port DEVICE]

#include "shell/common/program_main.h"
#include "shell/dtu/mistral_app.h"

int main(int argc, char** argv) { return RunProgram<CMistralApp>(argc, argv, "mistral"); }
