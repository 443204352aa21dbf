// The updater service against a local HTTPS server: manifest answers, download, signature check,
// unpacking and the swap of the install folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "shell/updater/bundle.h"
#include "shell/updater/updater.h"
#include "updater_support.h"

namespace rz {
namespace {

using namespace rz::updater_testing;

// Views the string's bytes without copying, so the span is only valid while `s` lives; a temporary
// such as the result of read_file stays alive until the end of the full call it is passed to.
std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Every path below `root`, relative to it.
std::set<std::string> tree(const fs::path& root) {
  // A sorted set, so two snapshots of a folder compare equal regardless of walk order; folders
  // appear as well as files, e.g. both "nest" and "nest/into".
  std::set<std::string> out;
  // Lexically: fs::relative would follow the links under test.
  for (auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path().lexically_relative(root).string());
  return out;
}

// Each row builds one archive with a single fault, and extraction into a nested folder must fail
// without writing anything outside that folder.
TEST(UpdaterBundle, HostileArchivesAreRefusedAndNothingLeavesTheFolder) {
  struct Row {
    const char* name;
    std::vector<TarEntry> entries;
  };
  // Every row starts with a "ruvelozibo/" folder, so the named fault is the only one. The link
  // rows read harmless lexically but not on disk: with a -> ".", the target "a/a/a/../../.."
  // collapses lexically to "." but really climbs three folders above ruvelozibo. With sub/up ->
  // "..", the target "sub/up/.." is lexically "sub" but really the folder above ruvelozibo. In the
  // "comes later" row, "a/a/.." only leaves once the later entry makes a point to ".".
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
      {"a link out through a link to its own folder",
       {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/a", "", AE_IFLNK, "."}, {"ruvelozibo/esc", "", AE_IFLNK, "a/a/a/../../.."}}},
      {"a link out through a link that climbs",
       {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/sub/", "", AE_IFDIR}, {"ruvelozibo/sub/up", "", AE_IFLNK, ".."},
        {"ruvelozibo/esc", "", AE_IFLNK, "sub/up/.."}}},
      {"a link out through a link that comes later",
       {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/esc", "", AE_IFLNK, "a/a/.."}, {"ruvelozibo/a", "", AE_IFLNK, "."}}},
      {"a link loop", {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/loop", "", AE_IFLNK, "loop"}}},
      {"a second folder", {{"ruvelozibo/", "", AE_IFDIR}, {"other/file", "x"}}},
      {"a file at the top", {{"ruvelozibo", "x"}}},
  };
  // The last rows need no links: "other/file" puts a second top-level folder beside ruvelozibo,
  // and "a file at the top" makes ruvelozibo a regular file instead of a folder.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh scratch folder per row, so leftovers from one row can neither hide nor cause a
    // failure in the next.
    ScratchDir scratch;
    const fs::path archive = scratch.path() / "a.tar.gz";
    write_tar_gz(archive, row.entries);
    // The destination sits two levels down, so an escape of one or two levels lands in "nest" or
    // the scratch root, where the walk below can see it.
    const fs::path into = scratch.path() / "nest" / "into";
    fs::create_directories(into);
    auto unpacked = extract_bundle(bytes_of(read_file(archive)), into);
    EXPECT_FALSE(unpacked);
    // Whatever was written stays inside the destination folder.
    for (const std::string& path : tree(scratch.path()))
      EXPECT_TRUE(path == "a.tar.gz" || path == "nest" || path.starts_with("nest/into")) << path;
    // The absolute-path row targets a place outside the scratch folder, which tree() cannot see,
    // so that place is checked directly.
    EXPECT_FALSE(fs::exists("/tmp/rz-updater-escaped-absolute"));
  }
}

TEST(UpdaterBundle, TruncatedOrOversizedArchivesAreRefused) {
  ScratchDir scratch;
  const fs::path archive = scratch.path() / "a.tar.gz";
  // 200000 identical bytes compress to a small archive that still unpacks to over 200000 bytes.
  // This makes one archive serve both the cut case and the size case.
  auto entries = bundle_entries(std::string(200000, 'n'));
  write_tar_gz(archive, entries);
  const std::string whole = read_file(archive);
  fs::create_directories(scratch.path() / "cut");
  // Only the first half of the gzip stream is passed, so the reader meets the end of input
  // mid-member; the error only has to contain "damaged".
  auto cut = extract_bundle(bytes_of(whole.substr(0, whole.size() / 2)), scratch.path() / "cut");
  ASSERT_FALSE(cut);
  EXPECT_NE(cut.error().find("damaged"), std::string::npos) << cut.error();

  fs::create_directories(scratch.path() / "big");
  // Both limit values are below the 200000-byte binary alone, so the whole archive cannot fit
  // whichever value bounds the unpacked total.
  auto big = extract_bundle(bytes_of(whole), scratch.path() / "big", BundleLimits{100000, 20000});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "the release archive unpacks to more than the allowed size");
}

// A write that fails part way (here: an entry that is already there) names the entry.
TEST(UpdaterBundle, AFailedWriteNamesTheEntry) {
  ScratchDir scratch;
  const fs::path archive = scratch.path() / "a.tar.gz";
  auto entries = bundle_entries("new");
  // bundle_entries already has this path, so the second copy meets an existing file and the write
  // fails part way through the archive.
  entries.push_back({"ruvelozibo/share/applications/com.tarnwick.ruvelozibo.desktop", "again"});
  write_tar_gz(archive, entries);
  fs::create_directories(scratch.path() / "into");
  auto unpacked = extract_bundle(bytes_of(read_file(archive)), scratch.path() / "into");
  ASSERT_FALSE(unpacked);
  // Only the prefix is pinned: the path inside the archive is fixed, and the system's reason after
  // the colon is not.
  EXPECT_TRUE(unpacked.error().starts_with("could not unpack ruvelozibo/share/applications/com.tarnwick.ruvelozibo.desktop: "))
      << unpacked.error();
}

TEST(UpdaterBundle, InstallSwapsTheOwnFolderAndLeavesNothingBehind) {
  ScratchDir scratch;
  // make_install lays out root/opt/ruvelozibo with the marker file and bin/ruvelozibo holding
  // "old", and returns that binary's path.
  const fs::path exe = make_install(scratch.path());
  const fs::path archive = scratch.path() / "a.tar.gz";
  auto entries = bundle_entries("new");
  // Resolved from share, "../bin/ruvelozibo" reaches ruvelozibo/bin/ruvelozibo without leaving the
  // folder.
  entries.push_back({"ruvelozibo/share/link", "", AE_IFLNK, "../bin/ruvelozibo"});
  // Links through links are fine while every step stays inside.
  entries.push_back({"ruvelozibo/self", "", AE_IFLNK, "."});
  entries.push_back({"ruvelozibo/share/up", "", AE_IFLNK, ".."});
  // Traced from share: up -> share/.. is ruvelozibo; self -> ruvelozibo; share/up -> ruvelozibo
  // again; then bin/ruvelozibo is the new binary. Every step stays inside ruvelozibo, so this must
  // be accepted even though rows in the hostile test with similar chains are refused.
  entries.push_back({"ruvelozibo/share/via", "", AE_IFLNK, "up/self/share/up/bin/ruvelozibo"});
  write_tar_gz(archive, entries);
  auto installed = install_bundle(bytes_of(read_file(archive)), exe, kIdentifier);
  ASSERT_TRUE(installed) << installed.error();
  // The old path now yields the new content, which shows the folder itself was replaced.
  EXPECT_EQ(read_file(exe), "new");
  EXPECT_EQ(read_file(scratch.path() / "opt/ruvelozibo/share/via"), "new");
  // The bundle gives the binary mode 0755, and the owner's execute bit must survive the unpacking.
  EXPECT_EQ(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(read_file(scratch.path() / "opt/ruvelozibo/share/link"), "new");
  // Neither the staging folder nor the old copy is left beside it.
  EXPECT_EQ(tree(scratch.path() / "opt").count(".ruvelozibo.update"), 0u);
  // This loop covers any other name: opt must hold nothing but ruvelozibo after the swap.
  for (auto& e : fs::directory_iterator(scratch.path() / "opt")) EXPECT_EQ(e.path().filename(), "ruvelozibo");
}

TEST(UpdaterBundle, AFullDiskIsNamedAsSuch) {
  ScratchDir scratch;
  const fs::path archive = scratch.path() / "a.tar.gz";
  // 4 MiB of the binary against a 256 KiB tmpfs: the binary alone cannot fit, so the first regular
  // file written is the one that fails.
  write_tar_gz(archive, bundle_entries(std::string(4 << 20, 'n')));
  const std::string bytes = read_file(archive);
  const fs::path report = scratch.path() / "report";
  // The mount namespace and tmpfs exist only in the forked child and end with it. The child cannot
  // hand back its result object, so it writes the outcome to a file the parent reads.
  const int status = in_child([&] {
    if (!own_mounts() || !mount_tmpfs(scratch.path() / "small", 256 << 10)) return kNoMounts;
    auto unpacked = extract_bundle(bytes_of(bytes), scratch.path() / "small");
    // On an unexpected success the report says "unpacked", so the comparison below fails with a
    // readable value.
    std::ofstream(report) << (unpacked ? "unpacked" : unpacked.error());
    return 0;
  });
  // A machine without root or user namespaces cannot build the small disk, so the test is skipped
  // rather than failed.
  if (status == kNoMounts) GTEST_SKIP() << "no mount namespace of its own for a small tmpfs";
  ASSERT_EQ(status, 0);
  EXPECT_EQ(read_file(report), "could not unpack ruvelozibo/bin/ruvelozibo: the disk is full");
}

// The exchange as a file system without RENAME_EXCHANGE answers it: at once, or only at the swap.
int exchange_unsupported(const char*, const char*) {
  // Answers like a file system that rejects the exchange flag.
  errno = EINVAL;
  return -1;
}
int exchange_missing(const char*, const char*) {
  // Answers like a kernel without the call at all.
  errno = ENOSYS;
  return -1;
}
// Counts calls to exchange_only_once; each row resets it to zero before installing.
int exchange_calls = 0;
int exchange_only_once(const char* a, const char* b) {
  // Only the first call reaches the real exchange_folders, and every later call fails with EINVAL.
  if (++exchange_calls == 1) return exchange_folders(a, b);
  errno = EINVAL;
  return -1;
}

TEST(UpdaterBundle, WithoutAnAtomicExchangeNothingIsMoved) {
  struct Row {
    const char* name;
    FolderExchange exchange;
  };
  // Each row plugs in a different exchange. In all three cases the install must report the same
  // error and leave the folder exactly as before.
  const Row rows[] = {{"EINVAL", exchange_unsupported}, {"ENOSYS", exchange_missing}, {"EINVAL at the swap", exchange_only_once}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir scratch;
    const fs::path exe = make_install(scratch.path());
    const fs::path archive = scratch.path() / "a.tar.gz";
    write_tar_gz(archive, bundle_entries("new"));
    // A snapshot of opt before the attempt. Compared afterwards, it catches a staging folder left
    // behind as well as a moved install.
    const auto before = tree(scratch.path() / "opt");
    exchange_calls = 0;
    // The first member of InstallSeams takes the exchange; the second, left empty, installs no
    // step hook.
    auto installed = install_bundle(bytes_of(read_file(archive)), exe, kIdentifier, {}, InstallSeams{row.exchange, {}});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Failed to move the new app into place");
    EXPECT_EQ(read_file(exe), "old");
    EXPECT_EQ(tree(scratch.path() / "opt"), before);
  }
}

// What a stopped installation leaves, found beside the install folder as the next start does.
std::vector<std::string> beside(const fs::path& exe) {
  std::vector<std::string> out;
  // From opt/ruvelozibo/bin/ruvelozibo, three parent_path steps go bin, ruvelozibo, opt: the
  // folder that holds the install and whatever an update leaves beside it.
  for (auto& e : fs::directory_iterator(exe.parent_path().parent_path().parent_path()))
    out.push_back(e.path().filename().string());
  // Sorted, so the listing can be compared with a literal vector and front() is stable.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(UpdaterBundle, AStopAtAnyStepLeavesAProgramAndTheNextStartCleansUp) {
  struct Row {
    InstallStep step;
    const char* name;
    const char* binary;  // what the install path runs meanwhile
  };
  // Up to Unpacked the old folder is still in place and runs "old". After Swapped the new folder
  // is live even though the old copy still sits beside it.
  const Row rows[] = {{InstallStep::Staged, "staged", "old"},
                      {InstallStep::Unpacked, "unpacked", "old"},
                      {InstallStep::Swapped, "swapped, the old folder not yet removed", "new"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir scratch;
    const fs::path exe = make_install(scratch.path());
    const fs::path opt = scratch.path() / "opt";
    // Beside it, what is not ours to remove.
    write_file(opt / ".ruvelozibo.update-kept/x", "x");
    // Together with the ".ruvelozibo.update-kept" folder, these are two neighbours that share no
    // exact name with a leftover, so cleanup must leave both.
    write_file(opt / "other/x", "x");
    const fs::path archive = scratch.path() / "a.tar.gz";
    auto entries = bundle_entries("new");
    // A folder with mode 0555 in the release, so every leftover copy contains a folder without
    // write permission that cleanup still has to get rid of.
    entries.push_back({"ruvelozibo/share/locked/", "", AE_IFDIR, "", false, 0555});
    write_tar_gz(archive, entries);
    const std::string bytes = read_file(archive);
    const int status = in_child([&] {
      InstallSeams seams;
      seams.reached = [&](InstallStep step) {
        // SIGKILL ends the child at once, with no destructors or error paths run, like a power cut
        // at that step.
        if (step == row.step) raise(SIGKILL);
      };
      (void)install_bundle(bytes_of(bytes), exe, kIdentifier, {}, seams);
      return 0;
    });
    // in_child reports death by a signal as 128 plus the signal number, so anything else means the
    // hook never fired at this step.
    ASSERT_EQ(status, 128 + SIGKILL);
    EXPECT_EQ(read_file(exe), row.binary);
    // At every stop point the install path still holds a folder with the right marker, so the next
    // start finds a program.
    EXPECT_EQ(read_file(opt / "ruvelozibo/.ruvelozibo-app"), kIdentifier + "\n");
    // Four entries: the two neighbours, ruvelozibo, and exactly one leftover from the stopped
    // step.
    ASSERT_EQ(beside(exe).size(), 4u);

    // Plays the next start: it must remove exactly that one leftover and report no failures.
    const LeftoverCleanup cleanup = remove_update_leftovers(exe, kIdentifier);
    EXPECT_EQ(cleanup.removed.size(), 1u);
    EXPECT_TRUE(cleanup.failed.empty());
    EXPECT_EQ(beside(exe), (std::vector<std::string>{".ruvelozibo.update-kept", "other", "ruvelozibo"}));
    // Cleanup must not change which binary the install path runs.
    EXPECT_EQ(read_file(exe), row.binary);
  }
}

TEST(UpdaterBundle, AnOldFolderThatWillNotGoIsLoggedAndGoesAtTheNextStart) {
  ScratchDir scratch;
  const fs::path exe = make_install(scratch.path());
  // Gives the old copy a share folder, so a mount can be put there once the swap has moved it
  // aside.
  write_file(scratch.path() / "opt/ruvelozibo/share/x", "x");
  const fs::path archive = scratch.path() / "a.tar.gz";
  write_tar_gz(archive, bundle_entries("new"));
  const std::string bytes = read_file(archive);
  const fs::path log = scratch.path() / "log";
  // A mount in the old folder's way: not even root removes it.
  const auto block_removal = [&] {
    for (auto& e : fs::directory_iterator(scratch.path() / "opt"))
      if (e.path().filename() != "ruvelozibo") return mount_tmpfs(e.path() / "ruvelozibo/share", 4096);
    return false;
  };
  const int status = in_child([&] {
    if (!own_mounts()) return kNoMounts;
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Points standard error at the log file, so the updater's message can be compared word for
    // word.
    dup2(fd, 2);
    InstallSeams seams;
    bool blocked = false;
    seams.reached = [&](InstallStep step) {
      // The hook fires after the exchange and before the old folder is removed, which is the only
      // point where block_removal finds the old copy.
      if (step == InstallStep::Swapped) blocked = block_removal();
    };
    auto installed = install_bundle(bytes_of(bytes), exe, kIdentifier, {}, seams);
    // Success here needs both the install to report success and the mount to have actually been
    // placed.
    return installed && blocked ? 0 : 1;
  });
  if (status == kNoMounts) GTEST_SKIP() << "no mount namespace of its own";
  ASSERT_EQ(status, 0);
  EXPECT_EQ(read_file(exe), "new");
  // Two entries: the new ruvelozibo and the old copy that could not go.
  ASSERT_EQ(beside(exe).size(), 2u);
  // Takes the first of the two sorted names as the old folder's name.
  const fs::path old = scratch.path() / "opt" / beside(exe).front();
  // The install still counts as done. The log line names the folder, the system's reason and that
  // the next start will retry.
  EXPECT_EQ(read_file(log), "[ruvelozibo] installed, but could not remove the old folder " + old.string() +
                                ": Device or resource busy; the next start tries again\n");

  // The next start cannot either while the mount is there, and says so; then it can.
  const fs::path report = scratch.path() / "report";
  const int again = in_child([&] {
    // The first child's mount ended with it, so this child puts an equal mount back in its own
    // namespace before cleanup runs.
    if (!own_mounts() || !block_removal()) return kNoMounts;
    const LeftoverCleanup cleanup = remove_update_leftovers(exe, kIdentifier);
    std::ofstream out(report);
    out << cleanup.removed.size();
    // Each failure pairs the folder with the reason text, printed after the count of removed
    // folders.
    for (const auto& [folder, why] : cleanup.failed) out << " " << folder.string() << ": " << why;
    return 0;
  });
  ASSERT_EQ(again, 0);
  EXPECT_EQ(read_file(report), "0 " + old.string() + ": Device or resource busy");
  // In the test process itself no mount is in the way, so this call removes the old folder and
  // reports it.
  const LeftoverCleanup cleanup = remove_update_leftovers(exe, kIdentifier);
  EXPECT_EQ(cleanup.removed, std::vector<fs::path>{old});
  EXPECT_EQ(beside(exe), std::vector<std::string>{"ruvelozibo"});
}

TEST(UpdaterBundle, OnlyTheProgramsOwnFolderIsReplaced) {
  ScratchDir scratch;
  const fs::path archive = scratch.path() / "a.tar.gz";
  write_tar_gz(archive, bundle_entries("new"));
  const std::string bytes = read_file(archive);
  struct Row {
    const char* name;
    // Builds an install under the given root and returns the path of its executable.
    std::function<fs::path(const fs::path&)> layout;  // makes the install, returns its executable
  };
  const std::vector<Row> rows = {
      {"no marker (a build tree or a shared prefix)",
       [](const fs::path& root) {
         // No marker file at all, as in a build tree or a shared prefix such as usr.
         write_file(root / "usr/bin/ruvelozibo", "old");
         return root / "usr/bin/ruvelozibo";
       }},
      {"a marker of another program",
       [](const fs::path& root) {
         // A marker is present but holds a different identifier.
         write_file(root / "opt/x/.ruvelozibo-app", "com.example.other\n");
         write_file(root / "opt/x/bin/ruvelozibo", "old");
         return root / "opt/x/bin/ruvelozibo";
       }},
      {"not in a bin folder",
       [](const fs::path& root) {
         // The right marker, but the executable sits directly in the folder and not under bin.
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
    // Refusal must happen before anything is written: the whole root compares equal to the
    // snapshot.
    EXPECT_EQ(tree(root.path()), before);
  }
  // The home folder itself is a shared prefix even with a marker in it.
  ScratchDir home;
  // With a matching marker and bin/ruvelozibo, the home folder looks like a valid install. It must
  // still be refused only because it is HOME.
  write_file(home.path() / ".ruvelozibo-app", kIdentifier + "\n");
  write_file(home.path() / "bin/ruvelozibo", "old");
  const std::string saved = getenv("HOME") ? getenv("HOME") : "";
  // HOME is set just around the call and reset straight after, before any assertion can return
  // early.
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
  // Only the folder and the binary are present; the marker file that identifies the program's
  // folder is missing.
  write_tar_gz(archive, {{"ruvelozibo/", "", AE_IFDIR}, {"ruvelozibo/bin/ruvelozibo", "new", AE_IFREG, "", false, 0755}});
  auto installed = install_bundle(bytes_of(read_file(archive)), exe, kIdentifier);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "the release archive does not hold the program's folder");
  EXPECT_EQ(read_file(exe), "old");
  // The refused archive leaves no staging folder beside the install.
  for (auto& e : fs::directory_iterator(scratch.path() / "opt")) EXPECT_EQ(e.path().filename(), "ruvelozibo");
}

// The current version is fixed at 0.2.0, which every "newer" and "same" decision in the service
// tests is measured against.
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
  // Declared first because members initialise in declaration order, and the server, keys and
  // install below all use its path.
  ScratchDir scratch;
  // Starts the local HTTPS server process in its constructor; its destructor ends it.
  UpdateServer server{scratch.path()};
  SigningKey key = SigningKey::generate(scratch.path(), "release");
  SigningKey other = SigningKey::generate(scratch.path(), "other");
  // The install lives under scratch/home, so listing its opt folder does not pick up keys,
  // certificates or archives in the scratch root.
  fs::path exe = make_install(scratch.path() / "home");

  UpdaterOptions base_options() const {
    return options(server.url("/updates/latest.json"), key.pubkey_b64(), server.cert().string(), exe);
  }
  Updater updater(std::string pubkey = "") {
    UpdaterOptions o = base_options();
    // An empty argument keeps the release key from base_options.
    if (!pubkey.empty()) o.pubkey = pubkey;
    return made(std::move(o));
  }
  static Updater made(UpdaterOptions o) {
    auto made = Updater::create(std::move(o));
    // Turns a failed create into an exception, so the test fails with the creation error instead
    // of dereferencing an empty result.
    if (!made) throw std::runtime_error(made.error());
    return *made;
  }
  // Short enough for a test to wait out.
  static constexpr HttpLimits kQuick{std::chrono::seconds(1), 1024, std::chrono::seconds(1)};
  // Serves a release archive holding `binary` and a manifest announcing `version`.
  fs::path publish(const std::string& version, const std::string& binary = "new") {
    const fs::path archive = scratch.path() / ("ruvelozibo-" + version + ".tar.gz");
    // Archives are named by version, so publishing the same version again overwrites the earlier
    // file.
    write_tar_gz(archive, bundle_entries(binary));
    return archive;
  }
  void serve(const std::string& version, const std::string& signature, const fs::path& archive,
             int archive_status = 200) {
    // The archive route serves the file with the given status, 200 unless a row asks for a
    // failure.
    serve_route(version, signature, {{"status", archive_status}, {"file", archive.string()}});
  }
  // The manifest, with the archive's route as given.
  void serve_route(const std::string& version, const std::string& signature, const Json& archive_route) {
    // Replaces every route. The manifest announces one linux-x86_64 build whose URL points back at
    // /a.tar.gz on this same server.
    server.routes({{"/updates/latest.json",
                    {{"body", Json{{"version", version},
                                   {"platforms", {{"linux-x86_64", {{"url", server.url("/a.tar.gz")}, {"signature", signature}}}}}}
                                  .dump()}}},
                   {"/a.tar.gz", archive_route}});
  }
  // An archive that does not compress, of about `size` bytes.
  fs::path publish_incompressible(size_t size) {
    std::string noise(size, '\0');
    // A fixed seed, so every run produces the same bytes and the same signature input.
    uint32_t x = 2463534242u;
    for (char& c : noise) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      // Shift-and-xor steps spread the state over every byte, so gzip finds no repetition and the
      // archive stays about `size` bytes.
      c = static_cast<char>(x);
    }
    // "noise" only names the archive file; the version announced comes from serve or serve_route.
    return publish("noise", noise);
  }
};

TEST_F(UpdaterService, NoUpdateFor204TheSameOrALowerVersion) {
  server.routes({{"/updates/latest.json", {{"status", 204}}}});
  auto none = updater().check();
  ASSERT_TRUE(none) << none.error();
  // A 204 answer is a successful check that holds no release.
  EXPECT_FALSE(*none);
  // Equal with or without a leading v, lower, and a prerelease of the current version: none of
  // these counts as an update.
  for (const char* version : {"0.2.0", "v0.2.0", "0.1.9", "0.2.0-rc.1"}) {
    SCOPED_TRACE(version);
    serve(version, "s", publish("x"));
    auto same = updater().check();
    ASSERT_TRUE(same) << same.error();
    EXPECT_FALSE(*same);
  }
  // The manifest request must ask for JSON.
  EXPECT_EQ(server.requests().front()["accept"], "application/json");
}

TEST_F(UpdaterService, AVPrefixedNewerReleaseInstalls) {
  const fs::path archive = publish("0.3.0");
  // The trusted comment's version carries the same v prefix as the announced version, so the
  // comparison must ignore it.
  serve("v0.3.0", key.sign(archive, "timestamp:1\tfile:ruvelozibo.tar.gz\tversion:v0.3.0"), archive);
  const Updater u = updater();
  auto release = u.check();
  ASSERT_TRUE(release && *release);
  EXPECT_EQ((*release)->version_text, "0.3.0");
  auto installed = u.download_and_install(**release);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(exe), "new");
  auto requests = server.requests();
  // Exactly two requests: the manifest from check, then the archive from download_and_install.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["path"], "/a.tar.gz");
  EXPECT_EQ(requests[1]["accept"], "application/octet-stream");
}

TEST_F(UpdaterService, BothSignatureFormsAndCommentsWithoutAVersionAreAccepted) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const fs::path archive = publish("0.3.0", legacy ? "legacy" : "prehashed");
    // The legacy flag makes minisign sign in its older form. Neither comment names a version, and
    // that must still be accepted.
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
  // Flips one bit in the middle of the archive, which the old signature must then reject.
  bytes[bytes.size() / 2] ^= 0x01;
  write_file(tampered, bytes);
  // A valid signature over a cut archive: the check passes, the unpacking must not.
  const fs::path cut = scratch.path() / "cut.tar.gz";
  // Cut by 20 bytes and then signed as it is, so the signature holds and only the unpacking can
  // refuse it.
  write_file(cut, read_file(archive).substr(0, read_file(archive).size() - 20));
  // The trusted comment edited after signing.
  std::string edited_sig;
  {
    std::string file = read_file(archive.string() + ".minisig");
    // 13 is the length of "version:0.3.0". The signature covers the trusted comment, so this edit
    // must break verification.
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
    // Besides keeping the old binary, a refused release must leave no staging folder beside the
    // install.
    for (auto& e : fs::directory_iterator(exe.parent_path().parent_path().parent_path()))
      EXPECT_EQ(e.path().filename(), "ruvelozibo");
  }
}

TEST_F(UpdaterService, EndpointFailuresAndHostileSizes) {
  // Each of these statuses, with a body that is not a release, must end in the same generic error.
  for (int status : {404, 500, 301}) {
    SCOPED_TRACE(status);
    server.routes({{"/updates/latest.json", {{"status", status}, {"body", "{}"}}}});
    auto release = updater().check();
    ASSERT_FALSE(release);
    EXPECT_EQ(release.error(), "Could not fetch a valid release JSON from the remote");
  }
  // One byte over the manifest limit must be refused with a message mentioning the size.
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

  // A plain http endpoint is refused when the updater is created, before any request is made.
  EXPECT_FALSE(Updater::create(options("http://127.0.0.1/updates/latest.json", key.pubkey_b64(), std::nullopt, exe)));
  // A public key that is not a valid key is also refused at creation.
  EXPECT_FALSE(Updater::create(options(server.url("/x"), "bm90IGEga2V5", std::nullopt, exe)));
}

TEST_F(UpdaterService, NothingIsDownloadedForAFolderThatCannotBeReplaced) {
  const fs::path archive = publish("0.3.0");
  serve("0.3.0", key.sign(archive, "version:0.3.0"), archive);
  // The marker sits in the install folder, two levels above the executable.
  const fs::path marker = exe.parent_path().parent_path() / ".ruvelozibo-app";
  struct Row {
    const char* name;
    std::function<void(UpdaterOptions&)> arrange;
  };
  const std::vector<Row> rows = {
      {"no marker (a build tree)", [&](UpdaterOptions&) { fs::remove(marker); }},
      {"no atomic exchange", [](UpdaterOptions& o) { o.install_seams.exchange = exchange_unsupported; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the request log, so requests() sees only this row's traffic.
    fs::remove(scratch.path() / "routes.json.log");
    // Puts the marker back each row, since the first row deletes it.
    write_file(marker, kIdentifier + "\n");
    UpdaterOptions o = base_options();
    row.arrange(o);
    const Updater u = made(std::move(o));
    auto release = u.check();
    ASSERT_TRUE(release && *release);
    auto installed = u.download_and_install(**release);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Failed to move the new app into place");
    const auto requests = server.requests();
    // Only the manifest was fetched: the folder was found unreplaceable before any download.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/updates/latest.json");
    EXPECT_EQ(read_file(exe), "old");
  }
}

TEST_F(UpdaterService, ARedirectToPlainHttpIsNotFollowed) {
  SilentPort plain;
  // A port that accepts connections and never answers, reached over plain http.
  const std::string http = "http://127.0.0.1:" + std::to_string(plain.port()) + "/a.tar.gz";
  UpdaterOptions o = base_options();
  o.http_limits = kQuick;  // should it be followed, the silent port ends it soon
  const Updater u = made(std::move(o));

  // The manifest itself redirects to the plain address and must be refused.
  server.routes({{"/updates/latest.json", {{"status", 302}, {"location", http}}}});
  auto manifest = u.check();
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error(), "could not reach " + server.url("/updates/latest.json") +
                                  ": it leads to an address that is not https");

  const fs::path archive = publish("0.3.0");
  // The manifest is valid, but its archive route redirects to the plain address.
  serve_route("0.3.0", key.sign(archive, "version:0.3.0"), {{"status", 302}, {"location", http}});
  auto release = u.check();
  ASSERT_TRUE(release && *release);
  auto installed = u.download_and_install(**release);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "could not reach " + server.url("/a.tar.gz") + ": it leads to an address that is not https");
  // The silent port's backlog is empty, so no connection was even attempted after the redirect was
  // refused.
  EXPECT_FALSE(plain.was_reached());
  EXPECT_EQ(read_file(exe), "old");
}

TEST_F(UpdaterService, AStalledConnectionEndsAsAFailure) {
  // Incompressible and 400000 bytes, so the stall after 100000 bytes happens in the middle of the
  // transfer.
  const fs::path archive = publish_incompressible(400000);
  const std::string signature = key.sign(archive, "version:0.3.0");
  UpdaterOptions o = base_options();
  o.http_limits = kQuick;
  const Updater u = made(o);

  // No answer to the manifest request.
  server.routes({{"/updates/latest.json", {{"status", 204}, {"delay", 30}}}});
  auto silent = u.check();
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), "the connection to " + server.url("/updates/latest.json") +
                                " stalled: less than 1024 bytes a second for 1 s");

  // The archive stops coming after 100 kB.
  serve_route("0.3.0", signature, {{"file", archive.string()}, {"stall_after", 100000}});
  auto release = u.check();
  ASSERT_TRUE(release && *release);
  auto installed = u.download_and_install(**release);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(),
            "the connection to " + server.url("/a.tar.gz") + " stalled: less than 1024 bytes a second for 1 s");
  EXPECT_EQ(read_file(exe), "old");

  // A server that takes the connection and never begins the handshake.
  SilentPort mute;
  // `o` was copied, not moved, at creation, so it can be reused with only the endpoint changed.
  o.endpoint = "https://127.0.0.1:" + std::to_string(mute.port()) + "/updates/latest.json";
  auto unreachable = made(o).check();
  ASSERT_FALSE(unreachable);
  // The TCP connection completes in the port's backlog but no TLS handshake follows, which must be
  // reported as no connection within 1 s.
  EXPECT_EQ(unreachable.error(), "could not reach " + o.endpoint + ": no connection within 1 s");
}

TEST_F(UpdaterService, AnArchiveOverTheSizeLimitIsNotInstalled) {
  // About 20000 incompressible bytes against a 10000-byte limit.
  const fs::path archive = publish_incompressible(20000);
  const std::string signature = key.sign(archive, "version:0.3.0");
  UpdaterOptions o = base_options();
  o.max_archive_bytes = 10000;
  const Updater u = made(std::move(o));
  for (bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "with its length announced" : "without a length");
    // Toggles whether the server announces the length. The limit must stop the download with the
    // same message both when the length is known up front and when it only shows while reading.
    serve_route("0.3.0", signature, {{"file", archive.string()}, {"no_length", !announced}});
    auto release = u.check();
    ASSERT_TRUE(release && *release);
    auto installed = u.download_and_install(**release);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "the answer from " + server.url("/a.tar.gz") + " is larger than 10000 bytes");
    EXPECT_EQ(read_file(exe), "old");
  }
}

}  // namespace
}  // namespace rz
