#include "shell/scriptforms/RunFormHost.h"

namespace zorv {
namespace {

TRunFormHost*& Installed() {
  static TRunFormHost* host = nullptr;
  return host;
}

}  // namespace

TRunFormHost& RunFormHost() {
  static TRunFormHost none;
  TRunFormHost* host = Installed();
  return host ? *host : none;
}

void SetRunFormHost(TRunFormHost* host) { Installed() = host; }

}  // namespace zorv
