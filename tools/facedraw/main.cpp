// facedraw PACKAGE [--weights I:W[,I:W...]] [--blink C] [--look X,Y]
//          [--size WxH] [--expressions FILE] [--resources DIR] --out FILE.png

#include <cstdio>
#include <string>

#include "tools/facedraw/facedraw.h"

int main(int argc, char** argv) {
  facedraw::Options options;
  std::string error;
  if (!facedraw::parseArguments(argc, argv, options, error)) {
    std::fprintf(stderr, "facedraw: %s\n%s", error.c_str(), facedraw::kUsage);
    return 2;
  }
  if (!facedraw::drawFace(options, error)) {
    std::fprintf(stderr, "facedraw: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
