// "yoreva Helper": the browser runtime's subprocess. Started by hand, without a subprocess type,
// it opens nothing and ends at once with the runtime's code.
#include "subprocess/RendererApp.h"

int main(int argc, char** argv) {
  platform::cef::CefMainArgs args(argc, argv);
  platform::cef::CefRefPtr<yoreva::subprocess::RendererApp> app = new yoreva::subprocess::RendererApp;
  const int code = platform::cef::CefExecuteProcess(args, app.get(), nullptr);
  app = nullptr;
  return code;
}
