// Kills a process at random moments while it saves a store file over and over, and checks after
// every kill that the file is whole and holds the last save the process was told had finished (or
// the one after it, whose rename landed just before the kill).
//
//   build/rz_store_kills [KILLS=1000] [SEED=1] [FOLDER=a fresh temporary folder]
//
// Each round a fresh child opens the store (so it also reads what the last kill left), saves
// contents of changing sizes with a rising number, and writes each number to a pipe once `save`
// has returned. The parent kills it 0..4 ms after its first acknowledgement. Not a test.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "shell/store/store.h"

namespace {

namespace fs = std::filesystem;
using rz::Json;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

[[noreturn]] void save_forever(const fs::path& folder, int ack, uint64_t first, unsigned seed) {
  rz::StoreService store([folder] { return rz::Result<fs::path>(folder); });
  std::mt19937 random(seed);
  // Sizes from a few bytes to about a megabyte, as prefs with sounds and pictures get.
  std::uniform_int_distribution<int> size_power(4, 20);
  for (uint64_t n = first;; ++n) {
    const size_t size = size_t{1} << size_power(random);
    if (!store.call("set", {{"path", "prefs.json"}, {"key", "n"}, {"value", n}})) _exit(2);
    if (!store.call("set", {{"path", "prefs.json"}, {"key", "data"}, {"value", std::string(size, 'a' + n % 26)}}))
      _exit(2);
    if (!store.call("save", {{"path", "prefs.json"}})) _exit(3);
    if (write(ack, &n, sizeof n) != sizeof n) _exit(4);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  fs::path folder;
  if (argc > 3) {
    folder = argv[3];
    fs::create_directories(folder);
  } else {
    std::string pattern = (fs::temp_directory_path() / "rz-store-kills-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    folder = pattern;
  }
  const fs::path file = folder / "prefs.json";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 4000);

  int broken = 0, lost = 0, newer = 0, exact = 0, backups = 0, temp_left = 0;
  uint64_t next = 1, saves = 0;
  const auto started = std::chrono::steady_clock::now();
  for (int round = 0; round < kills; ++round) {
    int acks[2];
    if (pipe(acks) != 0) return 1;
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      close(acks[0]);
      save_forever(folder, acks[1], next, seed + static_cast<unsigned>(round));
    }
    close(acks[1]);
    uint64_t acked = 0, n = 0;
    if (read(acks[0], &n, sizeof n) == sizeof n) acked = n;
    usleep(static_cast<useconds_t>(delay_us(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Everything acknowledged before the kill is still in the pipe.
    while (read(acks[0], &n, sizeof n) == sizeof n) acked = n;
    close(acks[0]);
    if (!WIFSIGNALED(status)) {
      std::fprintf(stderr, "round %d: the saver stopped by itself (status %d)\n", round, WEXITSTATUS(status));
      return 1;
    }
    if (acked == 0) {
      std::fprintf(stderr, "round %d: no save was acknowledged\n", round);
      return 1;
    }
    saves += acked - next + 1;

    const std::string text = fs::exists(file) ? read_all(file) : std::string();
    const Json on_disk = Json::parse(text, nullptr, false);
    const bool whole = !text.empty() && on_disk.is_object() && on_disk.contains("n") && on_disk["n"].is_number_unsigned() &&
                       on_disk.contains("data") && on_disk["data"].is_string();
    if (!whole) {
      ++broken;
      std::fprintf(stderr, "round %d: the file is %s\n", round, text.empty() ? "missing or empty" : "not a whole store");
      fs::remove(file);
      next = acked + 1;
      continue;
    }
    const uint64_t found = on_disk["n"].get<uint64_t>();
    const std::string& data = on_disk["data"].get_ref<const std::string&>();
    if (data.find_first_not_of(static_cast<char>('a' + found % 26)) != std::string::npos) ++broken;
    if (found == acked) ++exact;
    else if (found == acked + 1) ++newer;
    else {
      ++lost;
      std::fprintf(stderr, "round %d: acknowledged %llu, found %llu\n", round, static_cast<unsigned long long>(acked),
                   static_cast<unsigned long long>(found));
    }
    next = found + 1;
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("prefs.json.corrupt-")) ++backups;
    if (name == ".prefs.json.tmp") ++temp_left;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("kills: %d  acknowledged saves: %llu  in %.1f s\n", kills, static_cast<unsigned long long>(saves), seconds);
  std::printf("file held the last acknowledged save: %d  the one in flight: %d\n", exact, newer);
  std::printf("broken or empty files: %d  acknowledged saves lost: %d  kept-aside files: %d  temporary left: %d\n",
              broken, lost, backups, temp_left);
  if (argc <= 3) fs::remove_all(folder);
  return broken == 0 && lost == 0 && backups == 0 ? 0 : 1;
}
