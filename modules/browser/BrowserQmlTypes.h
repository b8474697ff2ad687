#pragma once

class QQmlEngine;

namespace tessary {

// The browser's QML types (module "Tessary.Browser"). Call once before loading QML.
void registerBrowserQmlTypes();
// What an engine needs to show the browser's views: the tinting image provider.
void prepareEngineForBrowser(QQmlEngine& engine);

} // namespace tessary
