// Writes markup that uses every tag into the folder given as the argument,
// as starting inputs for fuzz_ui_markup (two leading bytes: wrap width and
// effect time).
#include <stdio.h>

#include <string>

namespace {

bool write(const std::string& dir, int n, const std::string& markup) {
  std::string path = dir + "/seed_" + std::to_string(n) + ".txt";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  std::string bytes = std::string("\x40\x07", 2) + markup;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return (fclose(f) == 0) && ok;
}

const char* const kSeeds[] = {
    "plain words that wrap across a narrow block",
    "<b>bold</b> <i>italic</i> <u>under</u> <s>strike</s>",
    "<color=#FF8800>hex</color> <color=gold>named</color> <font=wide>wide</font>",
    "<scale=2>big <scale=0.5>back</scale></scale> <layer=3>layered</layer>",
    "<outline w=0.1 c=#000000>out</outline> <shadow dx=0.05 dy=0.05 color=#202020>shade</shadow>",
    "<fx=wave amp=4 speed=3>wave</fx> <fx=shake>shake</fx> <fx=rainbow>hue</fx> <fx=pulse a=0.2>pulse</fx>",
    "<fx=reveal s=2>reveal</fx> <fx=bounce>bounce</fx> <fx=flash>flash</fx> <fx=sway>sway</fx>",
    "buy <link=buy>more</link> now <img=coin scale=2 valign=middle/> <img=ui:gem oy=2/> <obj=gem/>",
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 <b>\xD0\xBC\xD0\xB8\xD1\x80</b>",
    "<scale=1000000000000000000000000000000000000000>x</scale><fx=shake speed=99999>y</fx>",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  bool ok = true;
  int n = 0;
  for (const char* s : kSeeds) ok = write(argv[1], n++, s) && ok;
  return ok ? 0 : 1;
}
