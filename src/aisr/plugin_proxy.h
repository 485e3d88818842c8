// What the three back-end proxies share: the plug-in object they drive and
// the reference on its library, both given back when the proxy goes, and the
// factory that loads the library and asks its export for the object.
#pragma once

#include <cstring>
#include <new>
#include <string>

#include "aisr/ProcBase.h"
#include "aisr/plugin_loader.h"

namespace AISR {

template <class Plugin>
class PluginProxy : public ProcBase {
 public:
  PluginProxy(ProxyParams params, Plugin* plugin, HMODULE module)
      : ProcBase(params), plugin_(plugin), module_(module) {}
  ~PluginProxy() override {
    if (plugin_) plugin_->Delete(1);  // the object frees itself
    if (module_) FreeLibrary(module_);
  }

 protected:
  Plugin* const plugin_;

 private:
  const HMODULE module_;
};

// Loads fileName, calls its export through `create` (which casts the export
// and passes its arguments) and wraps the object in a new Proxy. Null, with
// the reason in *why and nothing left loaded, when any step fails.
template <class Proxy, class Create>
Proxy* MakePluginProxy(const wchar_t* fileName, const char* exportName, ProxyParams params,
                       Create create, std::wstring* why) {
  PluginModule library;
  if (!LoadPluginFactory(fileName, exportName, &library, why)) return nullptr;
  auto* plugin = create(library.factory);
  if (!plugin) {
    if (why) *why = std::wstring(exportName, exportName + strlen(exportName)) + L" gave no object";
    FreeLibrary(library.module);
    return nullptr;
  }
  Proxy* proxy = new (std::nothrow) Proxy(params, plugin, library.module);
  if (!proxy) {
    if (why) *why = L"no memory for the proxy";
    plugin->Delete(1);
    FreeLibrary(library.module);
  }
  return proxy;
}

}  // namespace AISR
