#pragma once
// The stored parameter values as the shared read, save, apply and clock
// steps see them. Each program's catalogue is reached through one of these,
// so the steps are written once and the programs differ only in what their
// store answers.
//
// Two forms of a value: the page form is what a page field shows and what
// "Save" stores; the device form is what the device printed and what a
// failed write puts back. They differ only where the catalogue translates
// (the DTU serial format); elsewhere they are the same text.
//
// Calls lock the catalogue's values only for the call itself, so they may be
// made from the worker while the UI thread reads the catalogue.

#include <optional>
#include <string>
#include <utility>
#include <vector>

class CParameterStore {
 public:
  using CParameterRef = std::pair<int, int>;  // (key, instance)

  virtual ~CParameterStore() = default;

  // Every parameter instance a read may put on the pages, in the order the
  // steps visit them.
  virtual const std::vector<CParameterRef>& PageWalk() const = 0;
  // Whether "Save" and a file apply may send this parameter from its field.
  virtual bool IsWritable(int key, int instance) const = 0;

  // The stored value in page form; none when nothing is stored for it, and a
  // read then leaves its field alone.
  virtual std::optional<std::string> GetPageValue(int key, int instance) const = 0;
  virtual void StorePageValue(int key, int instance, const std::string& text) = 0;

  // The stored value in device form (empty when nothing is stored), and
  // putting such a value back.
  virtual std::string GetDeviceValue(int key, int instance) const = 0;
  virtual void RestoreDeviceValue(int key, int instance, const std::string& value) = 0;
};
