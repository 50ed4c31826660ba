// Bad manifests and bad sources: one message naming the file and line, exit
// status 1, and never a pack file, whole or half.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/qvpack/test_support.h"
#include "tests/support/special_output.h"

namespace {

// The message is compared as a prefix of the reported error, so it may stop early, as the "font
// table" one does.
struct BadCase {
  const char* name;
  const char* manifest;  // "$D" stands for the test's folder
  const char* message;   // expected after "MANIFEST:"; "$D" as above, "$F" the body font file
};

// Sources the cases refer to.
void write_sources(const std::string& dir) {
  // The manifests name these files without a folder, and they are looked up beside the manifest,
  // which the tests write into the same folder.
  write_bytes(dir + "/b.bin", {1, 2, 3});
  // The directive is indented and sits on the second line, so the case shows that leading spaces
  // do not hide it and that the reported line is counted from 1.
  write_text(dir + "/v.vert.glsl", "// vertex\n  #version 330 core\nvoid main() {}\n");
  // Holds white space alone, which has to count as an empty shader.
  write_text(dir + "/empty.glsl", "  \n\n");
  write_text(dir + "/fake.png", "not really a picture");
  write_text(dir + "/glyphs.txt", "U+0041\n");
  write_text(dir + "/glyphs_bad.txt", "U+0041-U+005A\nA-Z\n");
  write_text(dir + "/glyphs_cjk.txt", "U+0041 U+4E00\n");
  write_text(dir + "/glyphs_ctrl.txt", "U+0009\n");
  // A real font cut to its first 5000 bytes. It still gets past the check behind "not a
  // TrueType/OpenType font", so the error has to come from a table instead.
  std::vector<uint8_t> ttf = read_bytes(font_path("FONT_BODY"));
  ttf.resize(5000);
  write_bytes(dir + "/cut.ttf", ttf);
  // The region starts at x 16 and is 32 wide, so it ends at 48 on a page 32 wide; its height fits,
  // 16 + 8 = 24.
  write_text(dir + "/big.atlas", "page p/page 32 32\nregion big 16 16 32 8\n");
  // Valid on its own. The "page size differs" case packs the same page as a 16x16 texture, so the
  // conflict shows up when the two are compared.
  write_text(dir + "/sized.atlas", "page p/page 32 32\nregion r 0 0 8 8\n");
  write_text(dir + "/twice.atlas", "page p/page 32 32\nregion r 0 0 8 8\nregion r 8 0 8 8\n");
  write_text(dir + "/kind.atlas", "page p/page 32 32\nsprite r 0 0 8 8\n");
}

const BadCase kCases[] = {
    // Manifest lines.
    {"too few fields", "a/x shader\n", "1: expected 'RESOURCE-PATH TYPE SOURCE [KEY=VALUE ...]'"},
    {"unknown type", "# c\na/x shdr b.bin\n",
     "2: unknown type 'shdr' (mesh, texture, shader, font, atlas, audio, raw)"},
    {"absolute path", "/abs raw b.bin\n", "1: bad resource path '/abs': must not start with '/'"},
    {"dot-dot", "a/../b raw b.bin\n", "1: bad resource path 'a/../b': has a '.' or '..' component"},
    {"backslash", "a\\b raw b.bin\n",
     "1: bad resource path 'a\\b': only letters, digits, '_', '-', '.' and '/' are allowed"},
    {"duplicate", "a/b raw b.bin\n\na/b raw b.bin\n", "3: duplicate resource 'a/b' (first on line 1)"},
    {"same id", "t/x.png texture @solid\nt/x.jpg texture @solid\n",
     "2: resource 't/x.jpg' has the same id as 't/x.png' on line 1"},
    {"bare option", "a/b raw b.bin size\n", "1: option 'size' is not KEY=VALUE"},
    {"option twice", "a/s audio @card_place quality=0.1 quality=0.2\n", "1: option 'quality' given twice"},
    {"undefined variable", "a/f font ${NOPE}/x.ttf glyphs=glyphs.txt\n",
     "1: undefined variable 'NOPE' (define it with -D NOPE=VALUE)"},
    {"unterminated variable", "a/f raw ${NOPE\n", "1: unterminated '${' in '${NOPE'"},
    {"quotes", "a/b raw \"b.bin\"\n", "1: quotes are not part of the manifest format"},
    {"nothing listed", "# only a comment\n\n", " the manifest lists no resources"},
    // Options.
    {"unknown option", "a/t texture @solid colour=ff0000\n", "1: a/t: unknown option 'colour' for texture @solid"},
    {"bad size", "a/t texture @solid size=0\n", "1: a/t: bad value '0' for option 'size': expected N or WxH, 1..16384"},
    {"bad colour", "a/t texture @checker a=red\n",
     "1: a/t: bad value 'red' for option 'a': expected RRGGBB or RRGGBBAA"},
    {"mipmap filter alone", "a/t texture @solid min=linear_mipmap_linear\n",
     "1: a/t: a mipmap min filter needs mipmaps=1"},
    {"bad quality", "a/s audio @card_place quality=3\n",
     "1: a/s: bad value '3' for option 'quality': expected a number in -0.1..1"},
    {"bad index type", "a/m mesh @cube index=8\n", "1: a/m: bad value '8' for option 'index': expected auto, 16 or 32"},
    {"grid too fine for 16 bits", "a/m mesh @grid cells=300 index=16\n",
     "1: a/m: 16-bit indices requested, but index 90600 does not fit"},
    // Generators.
    {"texture generator", "a/t texture @plaid\n",
     "1: a/t: unknown texture generator '@plaid' (checker, gradient, solid, scene, hud_icons, screen_icons)"},
    {"mesh generator", "a/m mesh @teapot\n", "1: a/m: unknown mesh generator '@teapot' (cube, ground_quad, grid, scene, people)"},
    {"mesh from a file", "a/m mesh b.bin\n", "1: a/m: meshes come from generators (@cube, @ground_quad, @grid, @scene, @people)"},
    {"synth patch", "a/s audio @nope\n", "1: a/s: unknown synthesiser patch '@nope' (relax, card_place)"},
    {"scene mesh", "a/m mesh @scene piece=teapot\n", "1: a/m: @scene needs piece=NAME of a scene mesh, not 'teapot'"},
    {"scene image", "a/t texture @scene\n", "1: a/t: @scene needs image=NAME of a scene image, not ''"},
    {"missing include", "a/s.vert shader v.vert.glsl include=nope.glsl\n",
     "1: a/s.vert: cannot read '$D/nope.glsl': no such file"},
    // Sources.
    {"missing file", "a/b raw missing.bin\n", "1: a/b: cannot read '$D/missing.bin': no such file"},
    {"shader stage", "a/s shader v.vert.glsl\n", "1: a/s: a shader's resource path ends in .vert or .frag"},
    {"version line", "a/s.vert shader v.vert.glsl\n", "1: a/s.vert: $D/v.vert.glsl:2: remove the #version line"},
    {"empty shader", "a/s.frag shader empty.glsl\n", "1: a/s.frag: $D/empty.glsl: empty shader source"},
    {"not a png", "a/t texture fake.png\n", "1: a/t: $D/fake.png: not a PNG image"},
    {"not ogg", "a/s audio b.bin\n", "1: a/s: $D/b.bin: not an Ogg file"},
    {"font without glyphs", "a/f font ${FONT_BODY}\n", "1: a/f: a font needs glyphs=FILE"},
    {"bad glyph line", "a/f font ${FONT_BODY} glyphs=glyphs_bad.txt\n",
     "1: a/f: $D/glyphs_bad.txt:2: expected U+XXXX, U+XXXX-U+YYYY or \"text\", got 'A-Z'"},
    {"control glyph", "a/f font ${FONT_BODY} glyphs=glyphs_ctrl.txt\n",
     "1: a/f: $D/glyphs_ctrl.txt:1: U+0009 is a control character"},
    {"glyph not in font", "a/f font ${FONT_BODY} glyphs=glyphs_cjk.txt\n",
     "1: a/f: $F: the font has no glyph for U+4E00 (give missing=skip to leave it out)"},
    {"not a font", "a/f font glyphs.txt glyphs=glyphs.txt\n", "1: a/f: $D/glyphs.txt: not a TrueType/OpenType font"},
    {"truncated font", "a/f font cut.ttf glyphs=glyphs.txt\n", "1: a/f: $D/cut.ttf: font table"},
    {"region off its page", "a/u atlas big.atlas\n",
     "1: a/u: $D/big.atlas:2: region 'big' (16,16 32x8) leaves page 0 (32x32)"},
    {"region twice", "a/u atlas twice.atlas\n", "1: a/u: $D/twice.atlas:3: region 'r' already defined on line 2"},
    {"atlas line kind", "a/u atlas kind.atlas\n", "1: a/u: $D/kind.atlas:2: unknown line kind 'sprite' (page, region)"},
    {"page size differs", "p/page texture @solid size=16\na/u atlas sized.atlas\n",
     "2: a/u: page 'p/page' is 32x32 in the region list but 16x16 in this pack"},
};

std::string subst(std::string s, const std::string& dir) {
  // Each search starts again from the beginning of the string, so the loop ends when no token is
  // left. The inserted path must not contain the token itself, or it would go on for ever.
  for (size_t at; (at = s.find("$D")) != std::string::npos;) s.replace(at, 2, dir);
  for (size_t at; (at = s.find("$F")) != std::string::npos;) s.replace(at, 2, font_path("FONT_BODY"));
  return s;
}

TEST(Manifest, BadLinesAndSourcesNameTheirFileAndLine) {
  std::string dir = scratch_dir();
  write_sources(dir);
  for (const BadCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The same file is overwritten for each case, so the path in front of every expected message
    // stays the same.
    std::string manifest = dir + "/bad.manifest";
    write_text(manifest, c.manifest);
    // Declared inside the loop so that the count below belongs to this case alone.
    std::vector<std::string> errors;
    std::vector<uint8_t> pack = build_in_process(manifest, &errors);
    EXPECT_TRUE(pack.empty());
    // Stops the test before errors[0] is read from an empty list. A failure here also skips the
    // remaining cases.
    ASSERT_EQ(errors.size(), 1u);
    std::string want = manifest + ":" + subst(c.message, dir);
    // Cuts the error to the length of the expected text. An error shorter than that is compared
    // whole and so fails.
    EXPECT_EQ(errors[0].substr(0, want.size()), want) << errors[0];
  }
}

// Errors come in two stages. Faults in the manifest lines themselves end the run before any
// resource is built; once the lines are sound, failures of single resources are collected and
// reported together.
TEST(Manifest, EveryBadLineIsReportedBeforeGivingUp) {
  std::string dir = scratch_dir();
  write_sources(dir);
  std::string manifest = dir + "/two.manifest";
  write_text(manifest, "a/x shdr b.bin\na/ok raw b.bin\na/t texture @plaid\n");
  std::vector<std::string> errors;
  EXPECT_TRUE(build_in_process(manifest, &errors).empty());
  ASSERT_EQ(errors.size(), 1u);  // the build does not start after a bad line
  // Here the three lines are well formed, so building starts. Resources 1 and 3 fail, the good one
  // between them adds no error, and the errors keep manifest order.
  write_text(manifest, "a/t texture @plaid\na/ok raw b.bin\na/m mesh @teapot\n");
  errors.clear();
  EXPECT_TRUE(build_in_process(manifest, &errors).empty());
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find(":1: a/t:"), std::string::npos);
  EXPECT_NE(errors[1].find(":3: a/m:"), std::string::npos);
}

TEST(Manifest, AFailedBuildLeavesTheOldPackAlone) {
  std::string dir = scratch_dir();
  write_sources(dir);
  std::string manifest = dir + "/m.manifest", pack = dir + "/out/p.qvpack";
  write_text(manifest, "a/b raw b.bin\n");
  RunResult ok = run_qvpack({"build", manifest, "-o", pack});
  ASSERT_EQ(ok.exit_code, 0) << ok.err;  // the output folder is created
  std::vector<uint8_t> before = read_bytes(pack);
  ASSERT_FALSE(before.empty());

  write_text(manifest, "a/b raw b.bin\na/c raw missing.bin\n");
  RunResult bad = run_qvpack({"build", manifest, "-o", pack});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find(manifest + ":2: a/c: cannot read"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("qvpack: 1 error; " + pack + " not written"), std::string::npos) << bad.err;
  EXPECT_EQ(read_bytes(pack), before);
  EXPECT_FALSE(file_exists(pack + ".tmp"));

  std::string fresh = dir + "/never.qvpack";
  RunResult none = run_qvpack({"build", dir + "/no-such.manifest", "-o", fresh});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_NE(none.err.find("cannot read '" + dir + "/no-such.manifest'"), std::string::npos) << none.err;
  EXPECT_FALSE(file_exists(fresh));
}

TEST(Manifest, DefinitionsAndTheDependencyFile) {
  std::string dir = scratch_dir();
  write_sources(dir);
  std::string manifest = dir + "/d.manifest", pack = dir + "/d.qvpack", dep = dir + "/d.qvpack.d";
  write_text(
      manifest,
      "# a comment line\na/b raw ${WHERE}/b.bin   # trailing comment\na/f font ${FONT_BODY} glyphs=glyphs.txt\n");
  RunResult r = run_qvpack(std::vector<std::string>{"build", manifest, "-o", pack, "-D", "WHERE=" + dir} +
                           pack_defines_args() + std::vector<std::string>{"--depfile", dep});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<uint8_t> d = read_bytes(dep);
  std::string text(d.begin(), d.end());
  EXPECT_EQ(text.rfind(pack + ":", 0), 0u) << text;
  for (std::string f : {manifest, dir + "/b.bin", dir + "/glyphs.txt", font_path("FONT_BODY")})
    EXPECT_NE(text.find(f), std::string::npos) << f << " missing from " << text;
}

// The pack and its dependency file written into a device or a FIFO (a script
// piping the pack on): the bytes go there and the target stays what it was.
// A folder at the output, or a parent that is a file, is refused.
TEST(Manifest, OutputsIntoADeviceOrAFifoAndRefusedOutputs) {
  std::string dir = scratch_dir();
  write_sources(dir);
  std::string manifest = dir + "/m.manifest";
  write_text(manifest, "a/b raw b.bin\n");
  // Devices and FIFOs at a path are POSIX only; the refusals below hold everywhere.
  for (SpecialOutput::Kind kind : {SpecialOutput::kDevice, SpecialOutput::kFifo}) {
    if (!SpecialOutput::supported()) break;
    const std::string name = SpecialOutput::name(kind);
    SpecialOutput pack, dep;
    if (!pack.make(kind, dir + "/pack-" + name) || !dep.make(kind, dir + "/dep-" + name)) {
      ASSERT_EQ(kind, SpecialOutput::kDevice) << "a FIFO can always be made";
      continue;  // not root: no device
    }
    RunResult r = run_qvpack({"build", manifest, "-o", dir + "/pack-" + name, "--depfile", dir + "/dep-" + name});
    EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
    EXPECT_TRUE(pack.intact()) << name;
    EXPECT_TRUE(dep.intact()) << name;
    if (kind == SpecialOutput::kFifo) {
      EXPECT_EQ(pack.received().substr(0, 4), "QPAK") << name;
      EXPECT_EQ(dep.received().rfind(dir + "/pack-" + name + ":", 0), 0u) << name;
    }
  }

  write_text(dir + "/plain", "kept");
  struct Refused {
    std::string output;
    std::string message;
  };
  const Refused refused[] = {
      {dir, "cannot write '" + dir + "': it is a folder"},
      {dir + "/plain/p.qvpack", "not a folder"},
  };
  for (const Refused& c : refused) {
    RunResult r = run_qvpack({"build", manifest, "-o", c.output});
    EXPECT_EQ(r.exit_code, 1) << c.output;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  std::vector<uint8_t> kept = read_bytes(dir + "/plain");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept");
}

}  // namespace
