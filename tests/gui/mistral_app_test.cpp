// The whole DTU program on the simulated DTU with its boot loader: Reload
// fills the pages, Save sends exactly the edits, a configuration file goes
// out and comes back, the tree and the port panel switch what they should,
// and closing it in the middle of a read, a save or a file's apply ends
// every thread at once (the closings both programs share are in
// program_closing_test).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "dtu_configurator/dtu_catalogue.h"
#include "shell/common/line_settings.h"
#include "shell/dtu/mistral_app.h"
#include "sim/device_with_loader.h"
#include "sim/devsim.h"
#include "sim/dtu_personality.h"
#include "sim/loader_personality.h"
#include "support/gui_support.h"
#include "support/program_options.h"
#include "terminal/page/log_view.h"
#include "support/temp_files.h"
#include "ui/prompt_double.h"

namespace {

devsim::CAtDeviceOptions FirmwareOptions() {
  devsim::CAtDeviceOptions options;
  options.restartPokes = 3;
  options.restartDelayMs = 20;
  return options;
}

devsim::CLoaderOptions LoaderOptions() {
  devsim::CLoaderOptions options;
  options.restartDelayMs = 20;
  return options;
}

// "AT+SETDEVADDR010=" -> "AT+SETDEVADDR010": how the device names a key's command.
std::string DeviceCommand(int key) {
  std::string command = CDtuCatalogue().FindEntry(key)->command;
  if (!command.empty() && command.back() == '=') command.pop_back();
  return command;
}

// One field's value in the device, what its control shows for it (nullptr:
// not looked at) and what it reads back.
struct CFieldCase {
  std::string device;
  const char* shownOrNull;
  std::string shown;
  std::string readBack;
};

std::string Tenths(int tenths) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d", tenths / 10, tenths % 10);
  return text;
}

// A distinctive value each field can show, varied by key.
CFieldCase ValidCase(int key, const CDtuFieldBinding& b) {
  using valueform::EValueForm;
  const std::string bit = key % 2 ? "1" : "0";
  switch (b.form) {
    case EValueForm::kSerialFormat: return {"7-EVN-2", "", "7E2", "7E2"};
    case EValueForm::kIndex: {
      const std::size_t at = static_cast<std::size_t>(key) % b.entries.size();
      return {std::to_string(at), "", b.entries[at], std::to_string(at)};
    }
    case EValueForm::kCodedList: {
      const valueform::CCodedEntry& e = b.codes[static_cast<std::size_t>(key) % b.codes.size()];
      return {e.code, "", e.text, e.code};
    }
    case EValueForm::kYesNo: return {bit, "", bit == "1" ? "Y" : "N", bit};
    case EValueForm::kInverseYesNo: return {bit, "", bit == "1" ? "N" : "Y", bit};
    case EValueForm::kCheck: return {bit, "", bit == "1" ? "[x]" : "[ ]", bit};
    case EValueForm::kTenths: return {std::to_string(1000 + key), "", Tenths(1000 + key), std::to_string(1000 + key)};
    default: return {"t" + std::to_string(key), "", "t" + std::to_string(key), "t" + std::to_string(key)};
  }
}

// A value the field cannot show as it is; it must still read back unchanged.
std::optional<CFieldCase> OutOfRangeCase(const CDtuFieldBinding& b) {
  using valueform::EValueForm;
  switch (b.form) {
    case EValueForm::kIndex: return CFieldCase{"99", "", "", "99"};
    case EValueForm::kCodedList: return CFieldCase{"7", "", "", "7"};
    case EValueForm::kYesNo: return CFieldCase{"2", "", "N", "2"};
    case EValueForm::kInverseYesNo: return CFieldCase{"3", "", "Y", "3"};
    case EValueForm::kCheck: return CFieldCase{"5", "", "[x]", "5"};
    // Single precision cannot hold it: shown rounded, read back as it came.
    case EValueForm::kTenths: return CFieldCase{"5.55", nullptr, "", "5.55"};
    default: return std::nullopt;
  }
}

class MistralApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Start());
    StartProgram();
  }
  // A new program on the same simulated device.
  void StartProgram() {
    program_.reset();
    program_ = std::make_unique<CMistralApp>(TestProgramOptions<CMistralOptions>(prompts_, &dialogs_));
    QObject::connect(&program_->Configurator(), &CConfiguratorWindow::navigationLocked, [this](bool locked) {
      if (!locked) ++idleModes_;
    });
    ASSERT_TRUE(program_->Start({sim_.DevicePath()}));
    ASSERT_TRUE(program_->Session().IsOpen());
  }
  void TearDown() override {
    program_.reset();
    sim_.Stop();
  }
  qint64 TimedShutdown() { return ::TimedShutdown(*program_); }

  CLindenDlg& Linden() { return program_->Configurator(); }
  QPushButton* Button(int id) { return Linden().Button(id); }
  bool Idle() {
    return program_->Session().Configurator().IsIdle() && Button(1030)->isEnabled() && Button(1031)->isEnabled();
  }
  // Clicks a button that starts an action and waits until the action ended
  // and the window is back in its idle mode.
  bool ClickAndWait(QPushButton* button, int ms = 20000) {
    const int before = idleModes_;
    button->click();
    return Pump([&] { return idleModes_ > before && Idle(); }, ms);
  }
  bool ClickAndWait(int id) { return ClickAndWait(Button(id)); }
  // Reload as the user does it: the restart prompt, the device restarted
  // by the pokes, the whole read.
  void Reload() {
    const int before = idleModes_;
    Button(1030)->click();  // returns once the announcement closed the prompt
    ASSERT_EQ(prompts_->RestartClosedByTicket(), 1);
    ASSERT_TRUE(Pump([&] { return idleModes_ > before && Idle(); }, 20000));
    ASSERT_TRUE(sim_.WaitForHostBytes("AT+SHOW\r\n", 1000));
  }
  devsim::CAtDevice& Device() { return firmware_.Device(); }
  std::string DeviceValue(const std::string& command) {
    std::string value;
    Device().GetValue(command, value);
    return value;
  }
  // Parameter commands the device took since the last call ("AT+IPAD=...").
  std::vector<std::string> TakeWrites() {
    std::vector<std::string> writes;
    for (const std::string& line : Device().Commands())
      if (line.find('=') != std::string::npos) writes.push_back(line);
    Device().ClearCommands();
    return writes;
  }
  QWidget* PageControl(const char* page, const char* id) {
    return Linden().Pages().Page(page)->findChild<QWidget*>(id);
  }
  void Type(const char* page, const char* id, const char* text) {
    auto* edit = qobject_cast<QLineEdit*>(PageControl(page, id));
    ASSERT_NE(edit, nullptr) << id;
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  void Choose(const char* page, const char* id, const char* entry) {
    auto* list = qobject_cast<QComboBox*>(PageControl(page, id));
    ASSERT_NE(list, nullptr) << id;
    ASSERT_GE(list->findText(entry), 0) << entry;
    list->setCurrentIndex(list->findText(entry));
  }
  static std::string ShownBy(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
    if (auto* list = qobject_cast<QComboBox*>(w)) return list->currentText().toStdString();
    if (auto* check = qobject_cast<QCheckBox*>(w)) return check->isChecked() ? "[x]" : "[ ]";
    return "?";
  }
  // Puts a value of the case into the device for every field it applies to,
  // reads the device with `readButton`, then checks every field and that a
  // Save right after sends nothing.
  template <typename MakeCase>
  void ReadEveryFieldAndSaveNothing(int readButton, MakeCase makeCase) {
    std::map<int, CFieldCase> cases;
    for (int key = 0; key <= 446; ++key) {
      const auto fields = CDtuCatalogue::FieldsOf(key);
      if (fields.empty()) continue;
      const std::optional<CFieldCase> c = makeCase(key, fields.front());
      if (!c) continue;
      ASSERT_TRUE(Device().SetValue(DeviceCommand(key), c->device)) << key;
      cases[key] = *c;
    }
    if (readButton == 1030) {
      Reload();
    } else {
      ASSERT_TRUE(ClickAndWait(readButton));
    }
    CLindenPageSet& pages = Linden().Pages();
    for (const auto& [key, c] : cases) {
      for (const CDtuFieldBinding& b : CDtuCatalogue::FieldsOf(key)) {
        QWidget* control = pages.ControlOf(b);
        ASSERT_NE(control, nullptr) << key;
        if (c.shownOrNull) {
          EXPECT_EQ(ShownBy(control), c.shown) << "key " << key << " = " << c.device;
        }
      }
      EXPECT_EQ(pages.ReadPageField(key, 0).value_or("<none>"), c.readBack) << "key " << key;
    }
    TakeWrites();
    ASSERT_TRUE(ClickAndWait(1031));
    EXPECT_EQ(TakeWrites(), std::vector<std::string>{});
  }

  std::string Shown(const char* page, const char* id) {
    QWidget* w = PageControl(page, id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
    if (auto* list = qobject_cast<QComboBox*>(w)) return list->currentText().toStdString();
    return "?";
  }

  CTempDir dir_;
  devsim::CDtuDevice firmware_{FirmwareOptions()};
  devsim::CLoaderPersonality loader_{devsim::ELoaderVariant::kDtu, dir_.File("received.bin"), LoaderOptions()};
  devsim::CDeviceWithLoader device_{firmware_, loader_};
  devsim::CDevSim sim_{device_};
  CScriptedFileDialogs dialogs_;
  CPromptDouble* prompts_ = nullptr;
  std::unique_ptr<CMistralApp> program_;
  int idleModes_ = 0;  // idle button modes applied so far
};

TEST_F(MistralApp, ReloadFillsThePagesAndSaveSendsExactlyTheEdits) {
  Reload();
  // Factory values of the simulated DTU, each in its page's form.
  EXPECT_EQ(Shown("Network Setting", "1042"), "iot.example.com");
  EXPECT_EQ(Shown("Mqtt set", "1262"), "iot.example.com");
  EXPECT_EQ(Shown("Mqtt set", "1275"), "5001");
  EXPECT_EQ(Shown("Basic Setting", "1044"), "8N1");
  EXPECT_EQ(Shown("Network Setting", "1060"), "Y");
  EXPECT_EQ(Shown("SMS Setting", "1085"), "Enable");
  EXPECT_EQ(Shown("MODBUS Setting", "1094"), "MODBUS TCP");
  EXPECT_EQ(Shown("MODBUS Setting", "1243"), "20.0");
  // Entry "sensor3" is sensor record 4: the listing's "devAddr4 :" line.
  Device().ClearCommands();
  ASSERT_NE(Device().ListingText().find("devAddr4 :  " + DeviceValue("AT+SETDEVADDR4") + "\r\n"), std::string::npos);
  CLindenModbusDlg& modbus = Linden().Pages().Modbus();
  modbus.SensorList()->setCurrentIndex(3);
  EXPECT_EQ(ShownBy(modbus.ShownRecordPage()->findChild<QWidget*>("1204")), DeviceValue("AT+SETDEVADDR4"));
  EXPECT_NE(DeviceValue("AT+SETDEVADDR4"), DeviceValue("AT+SETDEVADDR1"));
  EXPECT_EQ(Button(1030)->text(), "Reload");
  EXPECT_TRUE(program_->Window().Tree()->isEnabled());
  EXPECT_FALSE(!Linden().UnsavedLabel()->isHidden());
  TakeWrites();

  ASSERT_TRUE(ClickAndWait(1031));  // nothing edited: nothing sent
  EXPECT_EQ(TakeWrites(), std::vector<std::string>{});

  // "Save" writes the main centre from the "Mqtt set" page: a port typed
  // there is sent, an address typed only on the network page is put back.
  Type("Mqtt set", "1275", "6001");
  Type("Network Setting", "1042", "10.1.2.3");
  Choose("SMS Setting", "1085", "Disable");
  Type("MODBUS Setting", "1243", "12.5");
  EXPECT_FALSE(Linden().UnsavedLabel()->isHidden());
  EXPECT_TRUE(program_->Window().FindItem("SMS Setting")->font(0).bold());
  EXPECT_TRUE(program_->Window().FindItem("Mqtt set")->font(0).bold());
  EXPECT_FALSE(program_->Window().FindItem("Basic Setting")->font(0).bold());

  ASSERT_TRUE(ClickAndWait(1031));
  EXPECT_EQ(TakeWrites(), (std::vector<std::string>{"AT+PORT=6001", "AT+OPENSMSBCKP=0", "AT+ADCUPRANGE0=125"}));
  EXPECT_EQ(DeviceValue("AT+IPAD"), "iot.example.com");
  EXPECT_EQ(Shown("Network Setting", "1042"), "iot.example.com");
  EXPECT_EQ(Shown("Network Setting", "1043"), "6001");
  EXPECT_EQ(DeviceValue("AT+ADCUPRANGE0"), "125");
  // The device took them: no edit is left, on the pages or in the tree.
  EXPECT_TRUE(Pump([&] { return Linden().UnsavedLabel()->isHidden(); }, 2000));
  EXPECT_FALSE(program_->Window().FindItem("SMS Setting")->font(0).bold());
  EXPECT_FALSE(program_->Window().FindItem("Mqtt set")->font(0).bold());

  // A value the device refuses stays an edit and is sent again next time.
  Device().SetFault("AT+MBADDRESS", devsim::EAtFault::kError);
  Type("MODBUS Setting", "1028", "23");
  ASSERT_TRUE(ClickAndWait(1031));
  EXPECT_EQ(TakeWrites(), std::vector<std::string>{"AT+MBADDRESS=23"});
  EXPECT_NE(DeviceValue("AT+MBADDRESS"), "23");
  EXPECT_TRUE(!Linden().UnsavedLabel()->isHidden());
  Device().ClearFaults();
  ASSERT_TRUE(ClickAndWait(1031));
  EXPECT_EQ(TakeWrites(), std::vector<std::string>{"AT+MBADDRESS=23"});
  EXPECT_EQ(DeviceValue("AT+MBADDRESS"), "23");
}

TEST_F(MistralApp, EveryFieldShowsWhatTheDeviceListsAndAReadIsNeverSentBack) {
  // Valid values: shown in the page's form, read back unchanged.
  ReadEveryFieldAndSaveNothing(1030, [](int key, const CDtuFieldBinding& b) {
    return std::optional<CFieldCase>(ValidCase(key, b));
  });
  // Values the lists, Y/N boxes, check boxes and tenths boxes cannot show.
  ReadEveryFieldAndSaveNothing(1032, [](int, const CDtuFieldBinding& b) { return OutOfRangeCase(b); });
}

TEST_F(MistralApp, SaveBeforeAnyReadSendsThePagesFirstContentsButNoInventedPosition) {
  Device().SetRestartPokes(0);
  Device().Restart();
  ASSERT_TRUE(Pump([&] { return Device().InConfigMode(); }, 5000));
  Device().ClearCommands();
  ASSERT_TRUE(ClickAndWait(1031));
  // The check boxes, "4G Type:" ("auto"), both inputs ("Vol") and the eight
  // range boxes ("0") show something from the start; lists with nothing
  // selected (the 30 records' data types among them) have nothing to send.
  EXPECT_EQ(TakeWrites(), (std::vector<std::string>{
                              "AT+ISLOGINHEX=0", "AT+ISHEARTHEX=0", "AT+NETMODE=0", "AT+ADCSELECT0=1",
                              "AT+ADCUPRANGE0=0", "AT+ADCDOWNRANGE0=0", "AT+ADCMAXVALUE0=0", "AT+ADCMINVALUE0=0",
                              "AT+ADCSELECT1=1", "AT+ADCUPRANGE1=0", "AT+ADCDOWNRANGE1=0", "AT+ADCMAXVALUE1=0",
                              "AT+ADCMINVALUE1=0"}));
}

TEST_F(MistralApp, AConfigurationFileGoesOutAndComesBack) {
  Reload();
  TakeWrites();
  const std::string path = dir_.File("dtu.cfg");
  dialogs_.Queue(path);
  Button(1039)->click();
  EXPECT_EQ(prompts_->LastRecord(), "Tips: Save Success");
  std::string text = ReadWholeFile(path);
  ASSERT_NE(text.find("Server's Port  5001\r\n"), std::string::npos);
  ASSERT_NE(text.find("Serial port commu mode  8-NON-1\r\n"), std::string::npos);

  // Loading it back as it is writes nothing: the pages show those values.
  dialogs_.Queue(path);
  Linden().BrowseButton()->click();
  EXPECT_EQ(Linden().PathBox()->text().toStdString(), path);
  ASSERT_TRUE(ClickAndWait(1045));
  EXPECT_EQ(TakeWrites(), std::vector<std::string>{});

  // A changed line: that parameter is shown on both of its pages and sent.
  text.replace(text.find("Server's Port  5001"), 19, "Server's Port  6000");
  WriteWholeFile(path, text);
  const std::size_t asked = dialogs_.Asked().size();
  ASSERT_TRUE(ClickAndWait(1045));
  EXPECT_EQ(dialogs_.Asked().size(), asked);  // "Load Config" takes the path box's file, no dialog
  EXPECT_EQ(TakeWrites(), std::vector<std::string>{"AT+PORT=6000"});
  EXPECT_EQ(Shown("Network Setting", "1043"), "6000");
  EXPECT_EQ(Shown("Mqtt set", "1275"), "6000");

  Linden().PathBox()->clear();
  Button(1045)->click();
  EXPECT_EQ(prompts_->LastRecord(), "Tips: Please select a file");
}

TEST_F(MistralApp, FactorySettingSendsAtOnceAndReadsTheDeviceAgain) {
  Reload();
  Device().ClearCommands();
  const std::size_t records = prompts_->Records().size();
  ASSERT_TRUE(ClickAndWait(1036));
  const std::vector<std::string> commands = Device().Commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[0], "AT+FACTORY");
  EXPECT_EQ(commands[1], "AT+SHOW");
  EXPECT_EQ(prompts_->Records().size(), records);  // no question asked
}

TEST_F(MistralApp, TheTreeChoosesToolsAndPagesAndRestsWhileTheConfiguratorWorks) {
  CMistralDlg& window = program_->Window();
  EXPECT_EQ(window.windowTitle(), "QM730-VEDARAD-MQTT-TOOL-V1.4.1");
  EXPECT_EQ(window.VisiblePage(), &program_->DownloadPage());
  EXPECT_EQ(window.NodeCaption()->text(), "Download Tool");
  ASSERT_TRUE(window.FindItem("DTU Config")->isExpanded());

  window.Tree()->setCurrentItem(window.FindItem("MODBUS Setting"));
  EXPECT_EQ(window.VisiblePage(), &Linden());
  EXPECT_EQ(Linden().ShownPage(), &Linden().Pages().Modbus());
  EXPECT_EQ(window.NodeCaption()->text(), "MODBUS Setting");

  // "<<" hides the log window; choosing a page brings it back, and the button says so.
  Button(1117)->click();
  EXPECT_FALSE(program_->LogWindow().isVisible());
  EXPECT_EQ(Button(1117)->text(), ">>");
  window.Tree()->setCurrentItem(window.FindItem("Mqtt set"));
  EXPECT_TRUE(program_->LogWindow().isVisible());
  EXPECT_EQ(Button(1117)->text(), "<<");
  EXPECT_EQ(Linden().ShownPage(), &Linden().Pages().Mqtt());

  window.Tree()->setCurrentItem(window.FindItem("Debug Tool"));
  EXPECT_EQ(window.VisiblePage(), &program_->DebugPage());

  // Any selection hides the basic settings page; the other pages stay where they were.
  window.Tree()->setCurrentItem(window.FindItem("Basic Setting"));
  EXPECT_EQ(Linden().ShownPage(), &Linden().Pages().Basic());
  window.Tree()->setCurrentItem(window.FindItem("DTU Config"));
  EXPECT_EQ(window.VisiblePage(), &Linden());
  EXPECT_EQ(Linden().ShownPage(), nullptr);
  window.Tree()->setCurrentItem(window.FindItem("SMS Setting"));
  window.Tree()->setCurrentItem(window.FindItem("Download Tool"));
  EXPECT_EQ(window.VisiblePage(), &program_->DownloadPage());
  window.Tree()->setCurrentItem(window.FindItem("DTU Config"));
  EXPECT_EQ(Linden().ShownPage(), &Linden().Pages().Sms());

  // While the configurator waits for a restart the tree and the file controls rest.
  Device().SetRestartPokes(0);
  bool looked = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (looked || !prompts_->RestartPromptOpen() || Button(1030)->text() != "Cansel") return;
    looked = true;
    EXPECT_FALSE(window.Tree()->isEnabled());
    EXPECT_FALSE(Linden().BrowseButton()->isEnabled());
    EXPECT_FALSE(Linden().PathBox()->isEnabled());
    EXPECT_FALSE(Button(1045)->isEnabled());
    prompts_->PressOk();
  });
  watch.start(5);
  Button(1030)->click();  // the prompt is open until OK
  ASSERT_TRUE(looked);
  EXPECT_EQ(Button(1030)->text(), "Cansel");
  Button(1030)->click();  // "Cansel": the wait ends
  ASSERT_TRUE(Pump([&] { return Idle() && window.Tree()->isEnabled(); }, 5000));
  EXPECT_TRUE(Linden().BrowseButton()->isEnabled());
  EXPECT_TRUE(Linden().PathBox()->isEnabled());
  EXPECT_EQ(Button(1030)->text(), "Reload");
}

TEST_F(MistralApp, ThePortButtonClosesAndOpensWithTheFiveBoxes) {
  CMistralDlg& window = program_->Window();
  EXPECT_EQ(window.PortButton()->text(), "Close Port");
  EXPECT_FALSE(window.DataBitsBox()->isEnabled());
  window.PortButton()->click();
  EXPECT_FALSE(program_->Session().IsOpen());
  EXPECT_EQ(window.PortButton()->text(), "Open Port");
  for (QComboBox* box : {window.PortBox(), window.BaudBox(), window.DataBitsBox(), window.StopBitsBox(),
                         window.ParityBox()})
    EXPECT_TRUE(box->isEnabled());

  // With the port closed the device buttons say so and change nothing.
  Button(1032)->click();
  EXPECT_EQ(prompts_->LastRecord(), "Tips: Please open the serial port");

  window.PortButton()->click();
  EXPECT_TRUE(program_->Session().IsOpen());
  EXPECT_EQ(window.PortButton()->text(), "Close Port");
}

TEST_F(MistralApp, ClearOutputEmptiesTheLogWindowButTheNextLineBringsTheWholeLogBack) {
  Reload();
  CLogDlg& log = program_->LogWindow();
  CLogView& view = log.View();
  QPushButton* clear = log.findChild<QPushButton*>("1033");
  QPushButton* verInfo = log.findChild<QPushButton*>("1034");
  ASSERT_TRUE(clear && verInfo);
  EXPECT_EQ(clear->text(), "Clear Output");
  view.FlushPending();
  ASSERT_TRUE(view.toPlainText().contains("AT+SHOW"));
  clear->click();
  view.FlushPending();
  EXPECT_TRUE(view.toPlainText().isEmpty());
  ASSERT_TRUE(ClickAndWait(verInfo));
  ASSERT_TRUE(Pump([&] {
    view.FlushPending();
    return view.toPlainText().contains("AT+VER");
  }, 5000));
  const QString text = view.toPlainText();
  EXPECT_TRUE(text.startsWith("*****Configuration tool software version: V1.2.5******"));
  EXPECT_LT(text.indexOf("AT+SHOW"), text.indexOf("AT+VER"));
}

TEST_F(MistralApp, TheDebugTerminalSpeaksChinese) {
  CDebug& terminal = program_->DebugPage();
  QPushButton* toggle = terminal.findChild<QPushButton*>("1068");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->text().toStdString(), "Start Receive");  // the template's caption until the first click
  toggle->click();
  EXPECT_EQ(toggle->text().toStdString(), "\xE5\x85\xB3\xE9\x97\xAD\xE6\x8E\xA5\xE6\x94\xB6");  // 关闭接收
  toggle->click();
  EXPECT_EQ(toggle->text().toStdString(), "\xE5\xBC\x80\xE5\x90\xAF\xE6\x8E\xA5\xE6\x94\xB6");  // 开启接收
  EXPECT_EQ(terminal.findChild<QCheckBox*>("1071")->text(), "HEX Format");
  program_->Window().PortButton()->click();  // closed
  toggle->click();
  // 提示: 请先打开串口
  EXPECT_EQ(prompts_->LastRecord(), "\xE6\x8F\x90\xE7\xA4\xBA: "
                                    "\xE8\xAF\xB7\xE5\x85\x88\xE6\x89\x93\xE5\xBC\x80\xE4\xB8\xB2\xE5\x8F\xA3");
}

TEST_F(MistralApp, AFirmwareImageReachesTheDtuLoaderThroughTheDownloadPage) {
  std::string image;
  for (int i = 0; i < 10000; ++i) image += static_cast<char>((i * 7 + i / 256) & 0xFF);
  WriteWholeFile(dir_.File("image.bin"), image);
  dialogs_.Queue(dir_.File("image.bin"));
  CDTUDownDlg& page = program_->DownloadPage();
  page.findChild<QPushButton*>("1014")->click();
  page.findChild<QPushButton*>("1015")->click();  // returns once the loader greeted
  // The DTU loader checks each frame's sum check byte and refuses a wrong one.
  ASSERT_TRUE(Pump([&] { return loader_.ImagesCompleted() == 1; }, 30000));
  EXPECT_EQ(loader_.FramesRefused(), 0);
  EXPECT_EQ(loader_.LastImage(), image);
}

struct CStartCase {
  std::vector<std::string> ports;
  bool starts;
  const char* message;  // the box shown, "caption: text" up to its first line end
};

TEST(MistralStart, APortThatIsMissingOrDoesNotOpenIsSaid) {
  const CStartCase cases[] = {
      {{}, false, "Tips: Did not find the serial port, Please check the serial port, Exit!"},
      {{"/dev/no-such-serial-port"}, true, "Tips: >>> Please open the serial port with the correct parameters..."},
  };
  for (const CStartCase& c : cases) {
    CPromptDouble* prompts = nullptr;
    CMistralApp program(TestProgramOptions<CMistralOptions>(prompts));
    EXPECT_EQ(program.Start(c.ports), c.starts);
    const std::string shown = prompts->LastRecord();
    EXPECT_EQ(shown.substr(0, shown.find('\n')), c.message);
    EXPECT_FALSE(program.Session().IsOpen());
    if (c.starts) {
      EXPECT_EQ(program.Window().PortButton()->text(), "Open Port");
    }
    program.Shutdown();
  }
}

struct CLineCase {
  const char* baud;
  const char* data;
  const char* stop;
  const char* parity;
  uint32_t baudRate;
  uint8_t dataBits;
  uint8_t stopBits;
  uint8_t parityCode;
};

TEST(MistralLineSettings, TheFiveBoxesGiveTheLineSettings) {
  const CLineCase cases[] = {
      {"115200", "8", "1", "None", 115200, 8, 0, 0}, {"9600", "7", "2", "Even", 9600, 7, 2, 2},
      {"300", "5", "1.5", "Odd", 300, 5, 1, 1},      {"57600", "6", "3", "Mark", 57600, 6, 0, 3},
      {"250000", "8", "1", "Space", 250000, 8, 0, 4}, {"1200", "8", "1", "none", 1200, 8, 0, 0},
  };
  for (const CLineCase& c : cases) {
    SCOPED_TRACE(std::string(c.baud) + " " + c.data + c.parity + c.stop);
    const CLineSettings s = LineSettingsFromTexts("COM12", c.baud, c.data, c.stop, c.parity);
    EXPECT_EQ(s.port, "COM12");
    EXPECT_EQ(s.baudRate, c.baudRate);
    EXPECT_EQ(s.dataBits, c.dataBits);
    EXPECT_EQ(s.stopBits, c.stopBits);
    EXPECT_EQ(s.parity, c.parityCode);
  }
}

TEST_F(MistralApp, ClosingWhileTheDeviceIsSlowToAnswerEndsAtOnce) {
  // Each case starts an action whose answer is on its way for a long while.
  struct CCase {
    const char* name;
    std::function<void()> start;
    const char* sent;  // on the line once the action waits
  };
  const std::string file = dir_.File("slow.cfg");
  const auto slow = [&] { sim_.SetReplyDelayMs(3000); };
  const CCase cases[] = {
      {"Load", [&] {
         slow();
         Button(1032)->click();
       }, "AT+SHOW\r\n"},
      {"Save", [&] {
         ASSERT_TRUE(ClickAndWait(1032));
         Type("SMS Setting", "1079", "13900000000");
         slow();
         Button(1031)->click();
       }, "AT+PHONE1=13900000000\r\n"},
      {"Load Config", [&] {
         ASSERT_TRUE(ClickAndWait(1032));
         WriteWholeFile(file, "sms Phone2 No.:  13911111111\r\n");
         Linden().PathBox()->setText(QString::fromStdString(file));
         slow();
         Button(1045)->click();
       }, "AT+PHONE2=13911111111\r\n"},
      {"Ver Info", [&] {
         slow();
         program_->LogWindow().findChild<QPushButton*>("1034")->click();
       }, "AT+VER\r\n"},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.SetReplyDelayMs(0);
    StartProgram();
    Device().SetRestartPokes(0);
    Device().Restart();
    ASSERT_TRUE(Pump([&] { return Device().InConfigMode(); }, 5000));
    c.start();
    // Pumped: the worker reads the pages through the UI thread before it sends.
    ASSERT_TRUE(Pump([&] { return sim_.HostBytes().find(c.sent) != std::string::npos; }, 5000));
    EXPECT_LT(TimedShutdown(), 2000);
  }
}

}  // namespace
