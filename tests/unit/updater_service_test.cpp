// The updater service against a local HTTPS server: manifest answers, download, signature check,
// unpacking and the swap of the install folder.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "shell/updater/bundle.h"
#include "shell/updater/updater.h"
#include "updater_support.h"

namespace rz {
namespace {

using namespace rz::updater_testing;

std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Every path below `root`, relative to it.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
  return out;
}

TEST(UpdaterBundle, HostileArchivesAreRefusedAndNothingLeavesTheFolder) {
  struct Row {
    const char* name;
    std::vector<TarEntry> entries;
  };
  const std::vector<Row> rows = {
      {"dot-dot", {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/../../escaped", "x"}}},
      {"absolute", {{"ruvelozibo/", "", AE_IFDIR}, {"/tmp/rz-updater-escaped-absolute", "x"}}},
      {"symlink to an absolute path", {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/l", "", AE_IFLNK, "/tmp"}}},
      {"symlink out of the folder", {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/bin/l", "", AE_IFLNK, "../../.."}}},
      {"write through a symlink",
       {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/sub/", "", AE_IFDIR}, {"ruvelozibo/l", "", AE_IFLNK, "sub"},
        {"ruvelozibo/l/x", "x"}}},
      {"hard link", {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/a", "x"}, {"ruvelozibo/h", "", AE_IFREG, "ruvelozibo/a", true}}},
      {"device node", {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/dev", "", AE_IFCHR}}},
      {"fifo", {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/fifo", "", AE_IFIFO}}},
      {"a second folder", {{"ruvelozibo/", "", AE_IFDIR}, {"other/file", "x"}}},
      {"a file at the top", {{"ruvelozibo", "x"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir scratch;
    const fs::path archive = scratch.path() / "a.tar.gz";
    write_tar_gz(archive, row.entries);
    const fs::path into = scratch.path() / "nest" / "into";
    fs::create_directories(into);
    auto unpacked = extract_bundle(bytes_of(read_file(archive)), into);
    EXPECT_FALSE(unpacked);
    // Whatever was written stays inside the destination folder.
    for (const std::string& path : tree(scratch.path()))
      EXPECT_TRUE(path == "a.tar.gz" || path == "nest" || path.starts_with("nest/into")) << path;
    EXPECT_FALSE(fs::exists("/tmp/rz-updater-escaped-absolute"));
  }
}

TEST(UpdaterBundle, TruncatedOrOversizedArchivesAreRefused) {
  ScratchDir scratch;
  const fs::path archive = scratch.path() / "a.tar.gz";
  auto entries = bundle_entries(std::string(200000, 'n'));
  write_tar_gz(archive, entries);
  const std::string whole = read_file(archive);
  fs::create_directories(scratch.path() / "cut");
  auto cut = extract_bundle(bytes_of(whole.substr(0, whole.size() / 2)), scratch.path() / "cut");
  ASSERT_FALSE(cut);
  EXPECT_NE(cut.error().find("damaged"), std::string::npos) << cut.error();

  fs::create_directories(scratch.path() / "big");
  auto big = extract_bundle(bytes_of(whole), scratch.path() / "big", BundleLimits{100000, 20000});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "the release archive unpacks to more than the allowed size");
}

TEST(UpdaterBundle, InstallSwapsTheOwnFolderAndLeavesNothingBehind) {
  ScratchDir scratch;
  const fs::path exe = make_install(scratch.path());
  const fs::path archive = scratch.path() / "a.tar.gz";
  auto entries = bundle_entries("new");
  entries.push_back({"ruvelozibo/share/link", "", AE_IFLNK, "../bin/ruvelozibo"});
  write_tar_gz(archive, entries);
  auto installed = install_bundle(bytes_of(read_file(archive)), exe, kIdentifier);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(exe), "new");
  EXPECT_EQ(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(read_file(scratch.path() / "opt/ruvelozibo/share/link"), "new");
  // Neither the staging folder nor the old copy is left beside it.
  EXPECT_EQ(tree(scratch.path() / "opt").count(".ruvelozibo.update"), 0u);
  for (auto& e : fs::directory_iterator(scratch.path() / "opt")) EXPECT_EQ(e.path().filename(), "ruvelozibo");
}

TEST(UpdaterBundle, OnlyTheProgramsOwnFolderIsReplaced) {
  ScratchDir scratch;
  const fs::path archive = scratch.path() / "a.tar.gz";
  write_tar_gz(archive, bundle_entries("new"));
  const std::string bytes = read_file(archive);
  struct Row {
    const char* name;
    std::function<fs::path(const fs::path&)> layout;  // makes the install, returns its executable
  };
  const std::vector<Row> rows = {
      {"no marker (a build tree or a shared prefix)",
       [](const fs::path& root) {
         write_file(root / "usr/bin/ruvelozibo", "old");
         return root / "usr/bin/ruvelozibo";
       }},
      {"a marker of another program",
       [](const fs::path& root) {
         write_file(root / "opt/x/.ruvelozibo-app", "com.example.other\n");
         write_file(root / "opt/x/bin/ruvelozibo", "old");
         return root / "opt/x/bin/ruvelozibo";
       }},
      {"not in a bin folder",
       [](const fs::path& root) {
         write_file(root / "opt/x/.ruvelozibo-app", kIdentifier + "\n");
         write_file(root / "opt/x/ruvelozibo", "old");
         return root / "opt/x/ruvelozibo";
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir root;
    const fs::path exe = row.layout(root.path());
    const auto before = tree(root.path());
    auto installed = install_bundle(bytes_of(bytes), exe, kIdentifier);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Failed to move the new app into place");
    EXPECT_EQ(read_file(exe), "old");
    EXPECT_EQ(tree(root.path()), before);
  }
  // The home folder itself is a shared prefix even with a marker in it.
  ScratchDir home;
  write_file(home.path() / ".ruvelozibo-app", kIdentifier + "\n");
  write_file(home.path() / "bin/ruvelozibo", "old");
  const std::string saved = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", home.path().c_str(), 1);
  auto installed = install_bundle(bytes_of(bytes), home.path() / "bin/ruvelozibo", kIdentifier);
  setenv("HOME", saved.c_str(), 1);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Failed to move the new app into place");
}

TEST(UpdaterBundle, AnArchiveWithoutTheProgramLeavesTheOldFolder) {
  ScratchDir scratch;
  const fs::path exe = make_install(scratch.path());
  const fs::path archive = scratch.path() / "a.tar.gz";
  write_tar_gz(archive, {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/bin/ruvelozibo", "new", AE_IFREG, "", false, 0755}});
  auto installed = install_bundle(bytes_of(read_file(archive)), exe, kIdentifier);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "the release archive does not hold the program's folder");
  EXPECT_EQ(read_file(exe), "old");
  for (auto& e : fs::directory_iterator(scratch.path() / "opt")) EXPECT_EQ(e.path().filename(), "ruvelozibo");
}

UpdaterOptions options(std::string endpoint, std::string pubkey, std::optional<std::string> ca, fs::path exe) {
  UpdaterOptions o;
  o.endpoint = std::move(endpoint);
  o.pubkey = std::move(pubkey);
  o.current_version = "0.2.0";
  o.identifier = kIdentifier;
  o.ca_file = std::move(ca);
  o.executable = std::move(exe);
  return o;
}

// A server, two key pairs and an install folder; each test sets the routes it needs.
class UpdaterService : public ::testing::Test {
 protected:
  ScratchDir scratch;
  UpdateServer server{scratch.path()};
  SigningKey key = SigningKey::generate(scratch.path(), "release");
  SigningKey other = SigningKey::generate(scratch.path(), "other");
  fs::path exe = make_install(scratch.path() / "home");

  Updater updater(std::string pubkey = "") {
    auto made = Updater::create(options(server.url("/updates/latest.json"), pubkey.empty() ? key.pubkey_b64() : pubkey,
                                        server.cert().string(), exe));
    if (!made) throw std::runtime_error(made.error());
    return *made;
  }
  // Serves a release archive holding `binary` and a manifest announcing `version`.
  fs::path publish(const std::string& version, const std::string& binary = "new") {
    const fs::path archive = scratch.path() / ("ruvelozibo-" + version + ".tar.gz");
    write_tar_gz(archive, bundle_entries(binary));
    return archive;
  }
  void serve(const std::string& version, const std::string& signature, const fs::path& archive,
             int archive_status = 200) {
    server.routes({{"/updates/latest.json",
                    {{"body", Json{{"version", version},
                                   {"platforms", {{"linux-x86_64", {{"url", server.url("/a.tar.gz")}, {"signature", signature}}}}}}
                                  .dump()}}},
                   {"/a.tar.gz", {{"status", archive_status}, {"file", archive.string()}}}});
  }
};

TEST_F(UpdaterService, NoUpdateFor204TheSameOrALowerVersion) {
  server.routes({{"/updates/latest.json", {{"status", 204}}}});
  auto none = updater().check();
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);
  for (const char* version : {"0.2.0", "v0.2.0", "0.1.9", "0.2.0-rc.1"}) {
    SCOPED_TRACE(version);
    serve(version, "s", publish("x"));
    auto same = updater().check();
    ASSERT_TRUE(same) << same.error();
    EXPECT_FALSE(*same);
  }
  EXPECT_EQ(server.requests().front()["accept"], "application/json");
}

TEST_F(UpdaterService, AVPrefixedNewerReleaseInstalls) {
  const fs::path archive = publish("0.3.0");
  serve("v0.3.0", key.sign(archive, "timestamp:1\tfile:ruvelozibo.tar.gz\tversion:v0.3.0"), archive);
  const Updater u = updater();
  auto release = u.check();
  ASSERT_TRUE(release && *release);
  EXPECT_EQ((*release)->version_text, "0.3.0");
  auto installed = u.download_and_install(**release);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(exe), "new");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["path"], "/a.tar.gz");
  EXPECT_EQ(requests[1]["accept"], "application/octet-stream");
}

TEST_F(UpdaterService, BothSignatureFormsAndCommentsWithoutAVersionAreAccepted) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const fs::path archive = publish("0.3.0", legacy ? "legacy" : "prehashed");
    serve("0.3.0", key.sign(archive, "timestamp:1\tfile:ruvelozibo.tar.gz", legacy), archive);
    const Updater u = updater();
    auto release = u.check();
    ASSERT_TRUE(release && *release);
    auto installed = u.download_and_install(**release);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_file(exe), legacy ? "legacy" : "prehashed");
  }
}

TEST_F(UpdaterService, BadReleasesFailAndInstallNothing) {
  const fs::path archive = publish("0.3.0");
  const std::string good = key.sign(archive, "timestamp:1\tversion:0.3.0");
  const fs::path tampered = scratch.path() / "tampered.tar.gz";
  std::string bytes = read_file(archive);
  bytes[bytes.size() / 2] ^= 0x01;
  write_file(tampered, bytes);
  // A valid signature over a cut archive: the check passes, the unpacking must not.
  const fs::path cut = scratch.path() / "cut.tar.gz";
  write_file(cut, read_file(archive).substr(0, read_file(archive).size() - 20));
  // The trusted comment edited after signing.
  std::string edited_sig;
  {
    std::string file = read_file(archive.string() + ".minisig");
    file.replace(file.find("version:0.3.0"), 13, "version:0.3.1");
    edited_sig = SigningKey::base64(file);
  }
  struct Row {
    const char* name;
    std::string signature;
    fs::path served;
    int status;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"another key", other.sign(archive, "version:0.3.0"), archive, 200,
       "The signature was created with a different key than the one provided"},
      {"tampered archive", good, tampered, 200, "The signature verification failed"},
      {"edited trusted comment", edited_sig, archive, 200, "The signature verification failed"},
      {"signed for another version", key.sign(archive, "timestamp:1\tversion:0.2.5"), archive, 200,
       "The update was signed for version 0.2.5 but the update endpoint announced version 0.3.0. The endpoint "
       "response may have been tampered with to force installing a different release."},
      {"download answers 404", good, archive, 404, "Download request failed with status: 404"},
      {"signature not base64", "%%%", archive, 200, "the update's signature is not valid base64"},
      {"truncated archive", key.sign(cut, "version:0.3.0"), cut, 200, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    serve("0.3.0", row.signature, row.served, row.status);
    const Updater u = updater();
    auto release = u.check();
    ASSERT_TRUE(release && *release);
    auto installed = u.download_and_install(**release);
    ASSERT_FALSE(installed);
    if (!row.error.empty()) {
      EXPECT_EQ(installed.error(), row.error);
    }
    EXPECT_EQ(read_file(exe), "old");
    for (auto& e : fs::directory_iterator(exe.parent_path().parent_path().parent_path()))
      EXPECT_EQ(e.path().filename(), "ruvelozibo");
  }
}

TEST_F(UpdaterService, EndpointFailuresAndHostileSizes) {
  for (int status : {404, 500, 301}) {
    SCOPED_TRACE(status);
    server.routes({{"/updates/latest.json", {{"status", status}, {"body", "{}"}}}});
    auto release = updater().check();
    ASSERT_FALSE(release);
    EXPECT_EQ(release.error(), "Could not fetch a valid release JSON from the remote");
  }
  server.routes({{"/updates/latest.json", {{"body", std::string(kMaxManifestBytes + 1, ' ')}}}});
  auto huge = updater().check();
  ASSERT_FALSE(huge);
  EXPECT_NE(huge.error().find("larger than"), std::string::npos) << huge.error();

  // Without the test's certificate the server is not trusted.
  auto untrusted = Updater::create(options(server.url("/updates/latest.json"), key.pubkey_b64(), std::nullopt, exe));
  ASSERT_TRUE(untrusted);
  auto refused = untrusted->check();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("could not reach"), std::string::npos) << refused.error();

  EXPECT_FALSE(Updater::create(options("http://127.0.0.1/updates/latest.json", key.pubkey_b64(), std::nullopt, exe)));
  EXPECT_FALSE(Updater::create(options(server.url("/x"), "bm90IGEga2V5", std::nullopt, exe)));
}

}  // namespace
}  // namespace rz
