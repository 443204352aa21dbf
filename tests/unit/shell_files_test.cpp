// Folders, file operations, launch at login and PNG decoding.
#include <gtest/gtest.h>
#include <spng.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "shell/headless/headless.h"
#include "shell_test_support.h"

namespace {

namespace fs = std::filesystem;
using rz::testing::read_file;
using rz::testing::write_file;

// Fixture adds nothing to TempHome: each test gets a fresh root with HOME, XDG_DATA_HOME and
// XDG_CONFIG_HOME pointing inside it, all put back in TearDown.
class Files : public rz::testing::TempHome {};

// Checks that the folder helpers follow the environment TempHome sets, then that they fall back
// when those variables are unusable.
TEST_F(Files, DataAndHomeFolders) {
  auto app = rz::HeadlessApp::create(rz::shell_default_builder());
  EXPECT_EQ(*rz::path_home_dir(), home);
  EXPECT_EQ(*rz::path_data_dir(), home / "data");
  // The app data folder is the data folder plus the application's identifier, so an app must exist
  // first to pass in.
  EXPECT_EQ(*rz::path_app_data_dir(*app), home / "data" / "com.tarnwick.ruvelozibo");

  // Unset, empty and relative values of XDG_DATA_HOME must all be ignored, each giving
  // HOME/.local/share; the streamed value labels a failing case, with "(unset)" for nullopt.
  for (std::optional<std::string> ignored : {std::optional<std::string>(), std::optional<std::string>(""),
                                             std::optional<std::string>("relative/data")}) {
    set_env("XDG_DATA_HOME", ignored);
    EXPECT_EQ(*rz::path_data_dir(), home / ".local" / "share") << ignored.value_or("(unset)");
  }
  // Without HOME the passwd entry answers.
  set_env("HOME", std::nullopt);
  // Only non-emptiness can be checked, since the passwd home of whoever runs the tests is not
  // known here; the ASSERT stops before an error result is dereferenced.
  auto fallback = rz::path_home_dir();
  ASSERT_TRUE(fallback) << fallback.error();
  EXPECT_FALSE(fallback->empty());
}

// Runs the three queries over a folder, a file, a symlink to the file, a dangling symlink and a
// missing name; the table shows links are followed, so a dangling one counts as absent.
TEST_F(Files, Queries) {
  fs::create_directories(root / "dir");
  write_file(root / "file", "x");
  fs::create_symlink(root / "file", root / "link");
  fs::create_symlink(root / "nowhere", root / "dangling");
  struct Case {
    const char* name;
    bool is_dir, is_file, exists;
  };
  const Case cases[] = {{"dir", true, false, true},
                        {"file", false, true, true},
                        {"link", false, true, true},
                        {"dangling", false, false, false},
                        {"missing", false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(rz::fs_is_dir(root / c.name), c.is_dir) << c.name;
    EXPECT_EQ(rz::fs_is_file(root / c.name), c.is_file) << c.name;
    // has_value on fs_metadata is the existence check; for the missing name the error must also
    // contain the full path, checked below.
    EXPECT_EQ(rz::fs_metadata(root / c.name).has_value(), c.exists) << c.name;
  }
  EXPECT_NE(rz::fs_metadata(root / "missing").error().find((root / "missing").string()), std::string::npos);
  EXPECT_EQ(rz::path_join("/a/b", "c.json"), fs::path("/a/b/c.json"));
}

// Covers recursive folder creation, copying with permission bits and removal of files only,
// including what the failure messages must name.
TEST_F(Files, CreateCopyRemove) {
  ASSERT_TRUE(rz::fs_create_dir_all(root / "a" / "b" / "c"));
  ASSERT_TRUE(rz::fs_create_dir_all(root / "a" / "b")) << "an existing folder is fine";
  write_file(root / "plain", "x");
  // A regular file standing where a folder is wanted must fail with a message naming that path,
  // and a folder under a file must fail as well.
  auto blocked = rz::fs_create_dir_all(root / "plain");
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().find((root / "plain").string()), std::string::npos) << blocked.error();
  EXPECT_FALSE(rz::fs_create_dir_all(root / "plain" / "sub"));

  // The source gets mode 0640 so the copy can be checked to carry the same bits rather than the
  // default for new files.
  write_file(root / "from", "prefs bytes");
  ::chmod((root / "from").c_str(), 0640);
  ASSERT_TRUE(rz::fs_copy(root / "from", root / "a" / "to"));
  EXPECT_EQ(read_file(root / "a" / "to"), "prefs bytes");
  struct stat info {};
  ::stat((root / "a" / "to").c_str(), &info);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type bits of st_mode.
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  auto missing = rz::fs_copy(root / "nothing", root / "a" / "x");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find((root / "nothing").string()), std::string::npos) << missing.error();
  // Copying a folder must fail; only single files are copied.
  EXPECT_FALSE(rz::fs_copy(root / "a", root / "copy-of-folder"));

  // fs_remove_file must refuse a folder, even an empty one, and leave it in place; removing an
  // already removed file fails too.
  EXPECT_FALSE(rz::fs_remove_file(root / "a" / "b" / "c")) << "a folder is not a file";
  EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));
  ASSERT_TRUE(rz::fs_remove_file(root / "a" / "to"));
  EXPECT_FALSE(fs::exists(root / "a" / "to"));
  EXPECT_FALSE(rz::fs_remove_file(root / "a" / "to"));
}

// Enabling writes a desktop entry under XDG_CONFIG_HOME/autostart, and the hand-written entries
// below show that the enabled state is read back from that file.
TEST_F(Files, LaunchAtLoginEntry) {
  auto app = rz::HeadlessApp::create(rz::shell_default_builder());
  const fs::path entry = home / "config" / "autostart" / "com.tarnwick.ruvelozibo.desktop";
  EXPECT_FALSE(*rz::autostart_is_enabled(*app));
  ASSERT_TRUE(rz::autostart_disable(*app)) << "disabling when off is fine";

  ASSERT_TRUE(rz::autostart_enable(*app));
  EXPECT_TRUE(*rz::autostart_is_enabled(*app));
  const std::string text = read_file(entry);
  // The Exec line must quote the running test binary's own path, found through /proc/self/exe.
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nName=Ruvelo Zibo\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"" + exe + "\"\n"), std::string::npos) << text;

  // Hidden=true inside the Desktop Entry group turns the entry off, while the same key under
  // another group is ignored.
  write_file(entry, "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n");
  EXPECT_FALSE(*rz::autostart_is_enabled(*app)) << "a hidden entry is a deleted one";
  write_file(entry, "[Desktop Entry]\nExec=x\n[Other]\nHidden=true\n");
  EXPECT_TRUE(*rz::autostart_is_enabled(*app)) << "Hidden of another group does not count";

  ASSERT_TRUE(rz::autostart_disable(*app));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(*rz::autostart_is_enabled(*app));

  // Without XDG_CONFIG_HOME the entry goes under ~/.config.
  set_env("XDG_CONFIG_HOME", std::nullopt);
  // With XDG_CONFIG_HOME unset, enabling must create the entry under HOME/.config/autostart.
  ASSERT_TRUE(rz::autostart_enable(*app));
  EXPECT_TRUE(fs::is_regular_file(home / ".config" / "autostart" / "com.tarnwick.ruvelozibo.desktop"));
}

// Encodes pixels with libspng, as a picture file would hold them.
std::vector<uint8_t> encode_png(uint32_t width, uint32_t height, uint8_t color_type, const std::vector<uint8_t>& pixels) {
  // The unique_ptr frees the context on every return path, the early empty returns included.
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
  // Encoding to a buffer keeps the PNG in memory, fetched afterwards with spng_get_png_buffer.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  // Eight bits per sample, so pixels must hold width times height times the channels of color_type
  // bytes: a 3 by 2 RGBA image takes 24.
  ihdr.bit_depth = 8;
  ihdr.color_type = color_type;
  spng_set_ihdr(ctx.get(), &ihdr);
  // Any encoder failure gives an empty vector, which callers check or which the decoder must
  // refuse.
  if (spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) return {};
  size_t size = 0;
  int error = 0;
  // The buffer from spng_get_png_buffer belongs to the caller and is released with free.
  std::unique_ptr<void, decltype(&free)> buffer(spng_get_png_buffer(ctx.get(), &size, &error), &free);
  if (!buffer) return {};
  const auto* bytes = static_cast<const uint8_t*>(buffer.get());
  return std::vector<uint8_t>(bytes, bytes + size);
}

// A 3 by 2 RGBA image with alpha values such as 0 and 128 must come back byte for byte, so no
// channel is premultiplied or reordered.
TEST(DecodePng, GivesEightBitRgba) {
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 1, 2, 3, 4, 5, 6, 7, 8};
  auto image = rz::image_decode_png(encode_png(3, 2, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, rgba));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(image->rgba, rgba);

  // Grey pixels come out as opaque RGBA.
  auto grey = rz::image_decode_png(encode_png(2, 1, SPNG_COLOR_TYPE_GRAYSCALE, {7, 200}));
  ASSERT_TRUE(grey) << grey.error();
  // Each grey sample is repeated into R, G and B with alpha 255: 7 becomes 7, 7, 7, 255.
  EXPECT_EQ(grey->rgba, (std::vector<uint8_t>{7, 7, 7, 255, 200, 200, 200, 255}));
}

// Empty input, text without the PNG signature and a real PNG cut in half must all fail with the
// shared message prefix.
TEST(DecodePng, RefusesWhatIsNotAWholePng) {
  const std::vector<uint8_t> good = encode_png(2, 2, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, std::vector<uint8_t>(16, 9));
  // An empty result would mean encoding failed, which would leave the truncated case with nothing
  // to test.
  ASSERT_FALSE(good.empty());
  const std::vector<std::vector<uint8_t>> bad = {
      {}, {'n', 'o', 't', ' ', 'p', 'n', 'g'}, std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)};
  for (const auto& bytes : bad) {
    auto image = rz::image_decode_png(bytes);
    // The size labels the case, since the bytes themselves are not printable.
    ASSERT_FALSE(image) << bytes.size();
    EXPECT_TRUE(image.error().starts_with("could not decode PNG: ")) << image.error();
  }
}

}  // namespace
