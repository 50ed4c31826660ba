// The settings document's setters, the language of a new game and the
// language applier.
#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "game/state/doc_settings.h"
#include "game/state/state.h"
#include "state_support.h"

namespace {

// Checks the settings setters, the locale parsing and the choice of language, with the locale
// variables under the tests' control. The fixture saves and unsets them before each test and puts
// them back afterwards, so the machine's own locale can't affect a result. Applied collects the
// calls made to the language applier, which receives it through the user pointer; a test installs
// it and then compares what was called and when.
struct Applied {
  std::vector<std::pair<uint32_t, std::string>> calls;
};

void record_apply(uint32_t language, const char* code, void* user) {
  static_cast<Applied*>(user)->calls.push_back({language, code});
}

class Settings : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* old = qv_platform_getenv(v);
      saved.push_back({v, old ? old : ""});
      saved_set.push_back(old != nullptr);
      qv_platform_set_env(v, nullptr);
    }
  }
  void TearDown() override {
    settings_set_language_applier(nullptr, nullptr);
    for (size_t i = 0; i < saved.size(); ++i)
      qv_platform_set_env(saved[i].first.c_str(), saved_set[i] ? saved[i].second.c_str() : nullptr);
    StateTest::TearDown();
  }
  std::vector<std::pair<std::string, std::string>> saved;
  std::vector<bool> saved_set;
};

TEST_F(Settings, VolumeSettersClampAndMarkDirty) {
  struct Case {
    float in, out;
  } cases[] = {{-1.0f, 0.0f}, {2.0f, 1.0f}, {0.25f, 0.25f}, {INFINITY, 1.0f}, {-INFINITY, 0.0f}};
  void (*setters[])(float) = {settings_set_master_volume, settings_set_music_volume, settings_set_sfx_volume};
  for (int s = 0; s < 3; ++s) {
    for (const Case& c : cases) {
      reset_dirty_count();
      setters[s](c.in);
      float* field = s == 0 ? &settings_live()->master_volume
                            : (s == 1 ? &settings_live()->music_volume : &settings_live()->sfx_volume);
      EXPECT_EQ(*field, c.out) << s << " " << c.in;
      EXPECT_EQ(dirty_count(), 1);
    }
    reset_dirty_count();
    // NaN can't be clamped, as it compares false with both bounds, so the setter must drop it
    // without a dirty mark.
    setters[s](NAN);
    EXPECT_EQ(dirty_count(), 0);
  }
}

TEST_F(Settings, EnumSettersIgnoreIndexesBeyondTheMembers) {
  Applied applied;
  settings_set_language_applier(record_apply, &applied);
  reset_dirty_count();
  // Both settings have two members, so 2 is the first index out of range.
  settings_set_number_notation(2);
  settings_set_language(2);
  EXPECT_EQ(dirty_count(), 0);
  EXPECT_TRUE(applied.calls.empty());
  settings_set_number_notation(1);
  settings_set_language(1);
  EXPECT_EQ(dirty_count(), 2);
  EXPECT_EQ(settings_live()->number_notation, 1u);
  ASSERT_EQ(applied.calls.size(), 1u);  // applied at once
  EXPECT_EQ(applied.calls[0], std::make_pair(1u, std::string("en")));
}

TEST_F(Settings, PostLoadAppliesTheLanguage) {
  Applied applied;
  settings_set_language_applier(record_apply, &applied);
  Json j(R"({"language":"en"})");
  char msg[128];
  ASSERT_TRUE(settings_handler()->decode(j.p, msg, sizeof msg));
  // Decoding only fills the document; the applier waits for post_load.
  EXPECT_TRUE(applied.calls.empty());
  settings_handler()->post_load();
  ASSERT_EQ(applied.calls.size(), 1u);
  EXPECT_EQ(applied.calls[0].second, "en");
}

TEST_F(Settings, LocaleToTag) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"en_US.UTF-8", "en-US"}, {"ru_RU@euro", "ru-RU"}, {"de", "de"}, {"pt_BR.utf8@x", "pt-BR"}, {"", ""}};
  char tag[64];
  for (const Case& c : cases) {
    settings_locale_to_tag(c.in, tag, sizeof tag);
    EXPECT_STREQ(tag, c.out) << c.in;
  }
  // 100 characters don't fit: 63 are kept, leaving the last of the 64 bytes for the terminator.
  std::string long_name(100, 'a');
  settings_locale_to_tag(long_name.c_str(), tag, sizeof tag);
  EXPECT_EQ(strlen(tag), 63u);
}

TEST_F(Settings, FindLanguage) {
  struct Case {
    const char* code;
    int index;
  } cases[] = {{"ru", 0}, {"en", 1}, {"en-GB", 1}, {"ru-RU", 0}, {"de", -1}, {"en_GB", -1}, {"", -1}, {"e", -1}};
  // A hyphen suffix is ignored, but en_GB fails, so a locale name has to go through
  // settings_locale_to_tag first.
  for (const Case& c : cases) EXPECT_EQ(settings_find_language(c.code), c.index) << c.code;
  EXPECT_EQ(settings_find_language(nullptr), -1);
}

TEST_F(Settings, NewGamePicksTheLanguageFromTheLocale) {
  // The cases set the POSIX locale variables; Windows takes the locale from
  // the user's settings instead.
  qv_platform_set_env("LANG", "xx_YY");
  char locale[64];
  if (!qv_platform_locale_name(locale, sizeof locale) || std::string(locale) != "xx_YY")
    GTEST_SKIP() << "the user's locale does not come from LANG on this platform (Windows asks the user's settings)";
  struct Case {
    const char* var;
    const char* value;
    uint32_t language;
  } cases[] = {
      {"LANG", "en_US.UTF-8", SETTINGS_LANGUAGE_EN}, {"LC_ALL", "en_GB", SETTINGS_LANGUAGE_EN},
      {"LANG", "ru_RU.UTF-8", SETTINGS_LANGUAGE_RU}, {"LANG", "de_DE.UTF-8", SETTINGS_LANGUAGE_RU},
      {"LANG", "C", SETTINGS_LANGUAGE_RU},           {nullptr, nullptr, SETTINGS_LANGUAGE_RU},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    qv_platform_set_env("LC_ALL", nullptr);
    qv_platform_set_env("LANG", nullptr);
    if (c.var) qv_platform_set_env(c.var, c.value);
    settings_handler()->reset();
    settings_handler()->new_game();
    EXPECT_EQ(settings_live()->language, c.language);
  }
  qv_platform_set_env("LANG", "en_US.UTF-8");
  game_state_set_fresh_state(true);  // detection off
  settings_handler()->reset();
  settings_handler()->new_game();
  EXPECT_EQ(settings_live()->language, (uint32_t)SETTINGS_LANGUAGE_RU);
  game_state_set_fresh_state(false);
  EXPECT_TRUE(settings_locale_detection());
}

}  // namespace
