// Every control of the RTU program that shows or takes a value can be found
// by a screen reader through its name and by a driver through its object
// name (the resource id where it has one).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <string>
#include <vector>

#include "shell/rtu/quarto_app.h"
#include "support/accessibility.h"
#include "support/program_options.h"
#include "support/pty_master.h"
#include "ui/prompt_double.h"

namespace {

TEST(QuartoAccessibility, EveryValueControlHasANameAndAnId) {
  CPtyMaster pty;
  CPromptDouble* prompts = nullptr;
  CQuartoApp program(TestProgramOptions<CQuartoOptions>(prompts));
  ASSERT_TRUE(program.Start({pty.Path()}));
  for (QWidget* window : {static_cast<QWidget*>(&program.Window()), static_cast<QWidget*>(&program.LogWindow())}) {
    const std::vector<std::string> problems = Unreachable(*window);
    for (const std::string& p : problems) ADD_FAILURE() << p;
  }
  program.Shutdown();
}

}  // namespace
