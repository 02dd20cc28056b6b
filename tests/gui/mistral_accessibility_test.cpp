// Every control of the DTU program that shows or takes a value can be found
// by a screen reader through its name and by a driver through its object
// name (the resource id where it has one); every parameter field is named
// by its caption or by what it holds.

#include <gtest/gtest.h>

#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <string>
#include <vector>

#include "shell/dtu/mistral_app.h"
#include "support/accessibility.h"
#include "support/program_options.h"
#include "support/pty_master.h"
#include "ui/prompt_double.h"

namespace {

class MistralAccessibility : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::make_unique<CMistralApp>(TestProgramOptions<CMistralOptions>(prompts_));
    ASSERT_TRUE(program_->Start({pty_.Path()}));
  }
  void TearDown() override { program_->Shutdown(); }

  CPtyMaster pty_;
  CPromptDouble* prompts_ = nullptr;
  std::unique_ptr<CMistralApp> program_;
};

TEST_F(MistralAccessibility, EveryValueControlHasANameAndAnId) {
  for (QWidget* window : {static_cast<QWidget*>(&program_->Window()), static_cast<QWidget*>(&program_->LogWindow())}) {
    const std::vector<std::string> problems = Unreachable(*window);
    for (const std::string& p : problems) ADD_FAILURE() << p;
  }
}

struct CNamed {
  const char* page;
  const char* id;
  const char* name;  // the caption whose buddy the control is, or its own accessible name
};

// What names a control for a screen reader: a label whose buddy it is (a
// list's own name on this platform is its text; the label names it through
// the relation), else its accessible name.
std::string NameOf(QWidget* control) {
  for (QLabel* label : control->window()->findChildren<QLabel*>())
    if (label->buddy() == control) return label->text().toStdString();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
  return a ? a->text(QAccessible::Name).toStdString() : std::string();
}

TEST_F(MistralAccessibility, FieldsAreNamedByTheirCaptions) {
  const CNamed cases[] = {
      {"Network Setting", "1067", "Multi Center Reconnet Interval:"},
      {"Network Setting", "1060", "Auto Back To Main Server\xEF\xBC\x9A"},
      {"Network Setting", "1043", "Main Center port"},
      {"Network Setting", "1108", "Hex Register"},
      {"MODBUS Setting", "1203", "Sensor Slect:"},
      {"MODBUS Setting", "1256", "1st Digital parameter"},
      {"MODBUS Setting", "1278", "Max:"},
      {"Mqtt set", "1270", "Publish QoS"},
      {"Basic Setting", "1099", "RTC Setting:"},
      {"Basic Setting", "1102", "Date to set"},
  };
  CLindenPageSet& pages = program_->Configurator().Pages();
  for (const CNamed& c : cases) {
    SCOPED_TRACE(c.id);
    QWidget* control = pages.Page(c.page)->findChild<QWidget*>(c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(NameOf(control), std::string(c.name));
  }
}

}  // namespace
