#pragma once
// What the protocol engines need of a port: whether it is open and a
// blocking write. CSerial implements it; engine tests use a fake.

class CBytePort {
 public:
  virtual ~CBytePort() = default;
  virtual bool IsOpen() const = 0;
  // Number of bytes written, 0 on failure.
  virtual int WriteData(const void* bytes, int length) = 0;
};
