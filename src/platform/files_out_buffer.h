// The output buffer that a save writes its file through, shared by every
// platform's files_*.cc (private to the files module): each platform says
// only how bytes reach its file.
#ifndef TAVRIK_PLATFORM_FILES_OUT_BUFFER_H_
#define TAVRIK_PLATFORM_FILES_OUT_BUFFER_H_

#include <streambuf>
#include <vector>

namespace files {

// Collects what is written and hands it to write_out() when it is full or
// flushed; a write of more than it holds goes to write_out() as it is. After
// the first failed write_out() it takes nothing more, so that a full disk is
// seen however the stream's state is checked.
class OutBuffer : public std::streambuf {
 public:
  OutBuffer();

  bool failed() const { return failed_; }

 protected:
  // Writes [p, end) to the file. False when that failed; the platform keeps
  // the reason.
  virtual bool write_out(const char* p, const char* end) = 0;
  // Called after each write_out() that succeeded.
  virtual void wrote_out() {}

  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool drain();
  bool write(const char* p, const char* end);

  std::vector<char> buffer_;
  bool failed_ = false;
};

}  // namespace files

#endif  // TAVRIK_PLATFORM_FILES_OUT_BUFFER_H_
