#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace tessary {

// Placeholder arguments, applied in list order.
using TranslateArgs = QList<QPair<QString, QString>>;

// The English text is the text shown: no catalogue is consulted. Each ":name" of args is replaced,
// in order, by its value taken literally (":count" also rewrites the start of ":counted").
QString translate(const QString& text, const TranslateArgs& args = {});

} // namespace tessary
