// SendCommand over a real pseudo-terminal against the simulated RTU, with the
// simulator's transport and device faults.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "configurator/exchange.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "serial/receive_loop.h"
#include "serial/serial_channel.h"
#include "sim/at_device.h"
#include "sim/devsim.h"
#include "sim/rtu_fixture.h"

namespace {

// One case holds a name for failure output, a fault applied after the receive loop runs, the
// catalogue key sent, and SendCommand's expected result: 1 for an accepted reply, 0 otherwise.
struct ExchangeCase {
  const char* name;
  std::function<void(devsim::CDevSim&, devsim::CAtDevice&)> fault;
  int key;
  int result;
};

TEST(ExchangeOverPty, RepliesWithFaults) {
  using devsim::EAtFault;
  const ExchangeCase cases[] = {
      {"ok", [](auto&, auto&) {}, 79, 1},
      {"error", [](auto&, auto& d) { d.SetFault("AT", EAtFault::kError); }, 79, 0},
      {"silence times out", [](auto&, auto& d) { d.SetFault("AT", EAtFault::kSilent); }, 79, 0},
      {"both texts", [](auto&, auto& d) { d.SetFault("AT", EAtFault::kOkAndError); }, 79, 0},
      {"one-byte chunks", [](auto& s, auto&) { s.SetSplit(1, 1); }, 79, 1},
      {"NUL bytes", [](auto&, auto& d) { d.SetNulBytes(true); }, 79, 1},
      {"echo", [](auto&, auto& d) { d.SetEcho(true); }, 79, 1},
      {"slow line", [](auto& s, auto&) { s.SetBaud(9600); }, 79, 1},
      {"listing in small chunks with NULs", [](auto& s, auto& d) { s.SetSplit(7, 0); d.SetNulBytes(true); }, 72, 1},
      {"direct entry", [](auto&, auto&) {}, 80, 1},
  };
  // Each case builds its own device, simulator, channel, exchange and loop, so a fault never
  // carries into the next case.
  for (const ExchangeCase& c : cases) {
    devsim::CAtDeviceOptions options;
    options.startInConfigMode = true;
    devsim::CAtDevice device(devsim::RtuFixture(), options);
    devsim::CDevSim sim(device);
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    const CTimingProfile timing = CTimingProfile::Short();
    CSerial serial(CSerialVariant::Rtu(), timing);
    ASSERT_TRUE(serial.OpenPort(sim.DevicePath(), 115200, 8, 0, 0));
    CRtuCatalogue catalogue;
    CExchange exchange(serial, catalogue, timing, CExchange::kRtuSizes, "");
    // The receive loop passes every chunk the port delivers to AcceptReply; this is how replies
    // reach the exchange while SendCommand waits.
    CReceiveLoop loop(serial, [&](const char* data, int length) { exchange.AcceptReply(data, length); }, timing);
    ASSERT_TRUE(loop.Start());
    c.fault(sim, device);

    std::string sent;
    EXPECT_EQ(exchange.SendCommand(c.key, 0, sent), c.result) << c.name;
    std::string expectedWire;
    catalogue.BuildCommand(c.key, 0, expectedWire);
    // Key 80 is the direct entry: it goes out as the bare "---" with no line end, and its reply
    // holds "CMD OK" instead of "OK".
    if (c.key == 80) expectedWire = "---";
    EXPECT_EQ(sim.HostBytes(), expectedWire) << c.name;
    // sent holds the wire text only when the command succeeded; a failed command leaves it empty.
    EXPECT_EQ(sent, c.result ? expectedWire : std::string()) << c.name;
    if (c.result) {
      const std::string reply = exchange.ReplyText();
      // Even in the NUL-byte cases the reply text must come out without NULs.
      EXPECT_EQ(reply.find('\0'), std::string::npos) << c.name;
      EXPECT_NE(reply.find(c.key == 80 ? "\r\nCMD OK\r\n" : "\r\nOK\r\n"), std::string::npos) << c.name;
    }
    // The listing must also be parsed into the catalogue. Instance 9 holds the simulator's server
    // 10, since the simulator counts from one.
    if (c.key == 72) {
      EXPECT_EQ(catalogue.GetValue(8, 9), *devsim::RtuFactoryValue("AT+MULTISER", 10)) << c.name;
    }
    loop.Stop();
  }
}

}  // namespace
