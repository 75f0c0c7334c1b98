#pragma once
// MockSocketStream: the in-memory socket under the TLS bridge. What the TLS layer writes goes to
// _out_stream (the encrypted bytes for the network, 1024-byte blocks); what the network delivered
// (MockServerSend) waits in _in_stream (4096-byte blocks) for the TLS layer's reads.
//
// Read blocks until bytes arrive and returns 0 once the socket is destroyed; Write never blocks.
// The stream operations a socket does not have (Length, Position, Seek, SetLength) throw
// std::logic_error "The method or operation is not implemented.". Thread-safe: one reader per pipe
// (the TLS layer on _in_stream, the ciphertext pump on _out_stream), writers from any thread.
#include <cstdint>
#include <vector>

#include "platform/tls/simple_pipeline.h"

class MockSocketStream {
 public:
  MockSocketStream() : _out_stream(1024), _in_stream(4096) {}

  bool CanRead() const { return true; }
  bool CanSeek() const { return false; }
  bool CanTimeout() const { return false; }
  bool CanWrite() const { return true; }
  int64_t Length() const;
  int64_t Position() const;
  void SetPosition(int64_t value);
  void Flush() {}
  int64_t Seek(int64_t offset, int origin);
  void SetLength(int64_t value);

  // The TLS layer's side.
  int Read(uint8_t* buffer, int length, int offset, int count) { return _in_stream.ReadBytes(buffer, length, offset, count); }
  void Write(const uint8_t* buffer, int length, int offset, int count) { _out_stream.WriteBytes(buffer, length, offset, count); }
  // The network's side.
  void MockServerSend(const uint8_t* bytes, int length, int offset, int count) {
    _in_stream.WriteBytes(bytes, length, offset, count);
  }
  int MockServerRecv(uint8_t* bytes, int length, int offset, int count) { return _out_stream.ReadBytes(bytes, length, offset, count); }
  void Destroy() {
    _in_stream.Destroy();
    _out_stream.Destroy();
  }

  SimplePipeline _out_stream;
  SimplePipeline _in_stream;
};
