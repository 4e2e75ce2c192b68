// The least a load and a save of a data file can take: reads the file whole
// into memory, writes it to another file and syncs that, with the C
// library's calls and nothing else. bench/README.md sets the Windows
// program under wine against it; built by hand there, as
//
//   x86_64-w64-mingw32-g++-posix -O2 -static bench/read_write_floor.cc -o read_write_floor.exe
//   read_write_floor FROM TO
#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <io.h>
static int sync_file(std::FILE* f) { return _commit(_fileno(f)); }
#else
#include <unistd.h>
static int sync_file(std::FILE* f) { return fsync(fileno(f)); }
#endif

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: read_write_floor FROM TO\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) return 1;
  std::vector<char> data;
  std::vector<char> chunk(1 << 20);
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0;)
    data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
  std::fclose(in);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  const bool written = std::fwrite(data.data(), 1, data.size(), out) == data.size() &&
                       std::fflush(out) == 0 && sync_file(out) == 0;
  return std::fclose(out) == 0 && written ? 0 : 1;
}
