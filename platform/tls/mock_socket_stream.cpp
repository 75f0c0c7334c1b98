/*
 * Makes the length, position and seek operations of the in-memory socket fail with one common
 * exception.
 */
#include "platform/tls/mock_socket_stream.h"

#include <stdexcept>

namespace {
// Being noreturn, it lets the int64_t methods end without a return statement.
[[noreturn]] void NotImplemented() { throw std::logic_error("The method or operation is not implemented."); }
}  // namespace

int64_t MockSocketStream::Length() const { NotImplemented(); }
int64_t MockSocketStream::Position() const { NotImplemented(); }
void MockSocketStream::SetPosition(int64_t) { NotImplemented(); }
int64_t MockSocketStream::Seek(int64_t, int) { NotImplemented(); }
void MockSocketStream::SetLength(int64_t) { NotImplemented(); }
