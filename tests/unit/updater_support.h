// What the updater tests share: a scratch folder, a local HTTPS server with a certificate only
// the test trusts, throwaway minisign keys, gzip tars built entry by entry, and a fake install
// folder of the program.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/types.h"

namespace rz::updater_testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Runs a program with `args` (no shell), standard input from /dev/null; true on exit status 0.
inline bool run_quietly(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `body` in a forked child and returns its exit status, or 128 + the signal that ended it.
inline int in_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The exit status of a child that could not get mounts of its own (no root, no user namespaces).
inline constexpr int kNoMounts = 77;

// In a forked child: a mount namespace of its own, so that it may mount a small tmpfs (a full disk)
// or put a mount in a folder's way (a removal that fails even for root). Its mounts end with it.
inline bool own_mounts() {
  if (geteuid() != 0) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  } else if (unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

inline bool mount_tmpfs(const std::filesystem::path& at, size_t bytes) {
  std::filesystem::create_directories(at);
  const std::string options = "size=" + std::to_string(bytes);
  return mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// A TCP port on 127.0.0.1 that takes connections (the kernel completes them) and never answers.
class SilentPort {
 public:
  SilentPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("could not listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { close(fd_); }
  int port() const { return port_; }
  // Whether anybody connected so far (the connection waits in the backlog, also once closed).
  bool was_reached() const {
    const int taken = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (taken < 0) return false;
    close(taken);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "rz-updater-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A throwaway minisign key pair.
struct SigningKey {
  fs::path secret, pub;
  // The base64 of the public-key file, as the configuration holds it.
  std::string pubkey_b64() const {
    return base64(read_file(pub));
  }
  // The base64 of the .minisig file for `file`.
  std::string sign(const fs::path& file, const std::string& trusted_comment, bool legacy = false) const {
    std::vector<std::string> args = {"minisign", "-S", "-s", secret.string(), "-m", file.string(),
                                     "-x", file.string() + ".minisig", "-t", trusted_comment};
    if (legacy) args.push_back("-l");
    if (!run_quietly(args)) throw std::runtime_error("minisign could not sign");
    return base64(read_file(file.string() + ".minisig"));
  }
  static SigningKey generate(const fs::path& folder, const std::string& name) {
    SigningKey key{folder / (name + ".key"), folder / (name + ".pub")};
    if (!run_quietly({"minisign", "-G", "-W", "-p", key.pub.string(), "-s", key.secret.string()}))
      throw std::runtime_error("minisign could not make a key pair (is minisign installed?)");
    return key;
  }
  static std::string base64(const std::string& bytes) {
    static constexpr char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
      uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
      for (int s = 18; s >= 0; s -= 6) out.push_back(kTable[(n >> s) & 63]);
    }
    if (i + 1 == bytes.size()) {
      uint32_t n = uint8_t(bytes[i]) << 16;
      out += {kTable[n >> 18], kTable[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
      uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
      out += {kTable[n >> 18], kTable[(n >> 12) & 63], kTable[(n >> 6) & 63], '='};
    }
    return out;
  }
};

// One member of a test archive.
struct TarEntry {
  TarEntry(std::string name_, std::string content_ = "", mode_t type_ = AE_IFREG, std::string link_ = "",
           bool hard_ = false, mode_t perm_ = 0644)
      : name(std::move(name_)), content(std::move(content_)), type(type_), link(std::move(link_)), hard(hard_),
        perm(perm_) {}
  std::string name;
  std::string content;          // regular files
  mode_t type = AE_IFREG;
  std::string link;             // symbolic (or, with hard = true, hard) link target
  bool hard = false;
  mode_t perm = 0644;
};

inline void write_tar_gz(const fs::path& file, const std::vector<TarEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open_filename(a, file.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write tar");
  for (const TarEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.perm);
    if (e.hard) {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, e.link.c_str());
    } else {
      archive_entry_set_filetype(entry, e.type);
      if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
      if (e.type == AE_IFREG) archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    }
    archive_write_header(a, entry);
    if (e.type == AE_IFREG && !e.hard) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

inline const std::string kIdentifier = "com.tarnwick.ruvelozibo";

// The members of a good release folder "ruvelozibo/" whose binary holds `binary`.
inline std::vector<TarEntry> bundle_entries(const std::string& binary) {
  return {{"ruvelozibo/", "", AE_IFDIR, "", false, 0755},
          {"ruvelozibo/.ruvelozibo-app", kIdentifier + "\n"},
          {"ruvelozibo/bin/", "", AE_IFDIR, "", false, 0755},
          {"ruvelozibo/bin/ruvelozibo", binary, AE_IFREG, "", false, 0755},
          {"ruvelozibo/share/applications/com.tarnwick.ruvelozibo.desktop", "[Desktop Entry]\n"}};
}

// An installed copy under `root`/opt/ruvelozibo; returns its executable.
inline fs::path make_install(const fs::path& root, const std::string& binary = "old") {
  const fs::path folder = root / "opt" / "ruvelozibo";
  write_file(folder / ".ruvelozibo-app", kIdentifier + "\n");
  write_file(folder / "bin" / "ruvelozibo", binary);
  return folder / "bin" / "ruvelozibo";
}

// A local HTTPS server (Debian's python3) with a self-signed certificate made now.
class UpdateServer {
 public:
  explicit UpdateServer(const fs::path& folder) : folder_(folder) {
    cert_ = folder / "cert.pem";
    const fs::path key = folder / "key.pem";
    if (!run_quietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-keyout", key.string(), "-out", cert_.string(), "-days", "1", "-subj", "/CN=127.0.0.1",
                      "-addext", "subjectAltName=IP:127.0.0.1"}))
      throw std::runtime_error("openssl could not make a certificate (is openssl installed?)");
    routes_ = folder / "routes.json";
    write_file(routes_, "{}");
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      const std::string script = std::string(RZ_SOURCE_DIR) + "/tests/unit/update_server.py";
      execl("/usr/bin/python3", "python3", script.c_str(), cert_.c_str(), key.c_str(), routes_.c_str(), nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    std::string port;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') port.push_back(c);
    close(out[0]);
    if (port.empty()) throw std::runtime_error("the test server did not start");
    base_ = "https://127.0.0.1:" + port;
  }
  ~UpdateServer() {
    close(stdin_);  // the server ends when its input closes
    int status;
    waitpid(pid_, &status, 0);
  }
  std::string url(const std::string& path) const { return base_ + path; }
  const fs::path& cert() const { return cert_; }

  // Replaces every route: path -> {status, file | body, delay}.
  void routes(const Json& table) { write_file(routes_, table.dump()); }
  // Each request seen: {path, accept}.
  std::vector<Json> requests() const {
    std::vector<Json> out;
    std::istringstream log(read_file(routes_.string() + ".log"));
    for (std::string line; std::getline(log, line);) out.push_back(Json::parse(line));
    return out;
  }

 private:
  fs::path folder_, cert_, routes_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string base_;
};

}  // namespace rz::updater_testing
