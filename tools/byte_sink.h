// Where the bytes of a file go as it is written: memory, or a file descriptor. Writers
// that complete a header at the end seek back to it, which only memory and a regular file
// allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tapegen {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes at the position, which moves past the bytes. Throws `std::runtime_error`.
  virtual void write(const void* bytes, std::size_t count) = 0;
  // Moves the position; false where the sink cannot.
  virtual bool seek(std::uint64_t position) = 0;
  virtual std::uint64_t position() const = 0;
  virtual std::uint64_t length() const = 0;
};

class MemorySink : public ByteSink {
 public:
  void write(const void* bytes, std::size_t count) override;
  bool seek(std::uint64_t position) override;
  std::uint64_t position() const override { return position_; }
  std::uint64_t length() const override { return bytes_.size(); }

  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// An open descriptor, not owned; `name` is the file's name for messages.
class DescriptorSink : public ByteSink {
 public:
  DescriptorSink(int fd, std::string name);
  void write(const void* bytes, std::size_t count) override;
  bool seek(std::uint64_t position) override;
  std::uint64_t position() const override { return position_; }
  std::uint64_t length() const override { return length_; }

  // A regular file, where the position can move back.
  bool seekable() const { return seekable_; }

 private:
  int fd_;
  std::string name_;
  bool seekable_;
  std::uint64_t position_ = 0, length_ = 0;
};

}  // namespace tapegen
