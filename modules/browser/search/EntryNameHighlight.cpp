/*
 * Cuts a name into plain and matching segments and renders them as markup, leaving the case of the
 * name as it is.
 */
#include "browser/search/EntryNameHighlight.h"

namespace tessary {

QList<NameSegment> highlightNameSegments(const QString& name, const QString& query)
{
    // An empty query would match at every position without moving forward, and the loop below
    // would not end.
    if (query.isEmpty())
        return {{name, false}};
    QList<NameSegment> segments;
    qsizetype from = 0;
    // For "Foto foto.jpg" and "foto" the matches are at 0 and 5, giving "Foto", " ", "foto" and
    // ".jpg".
    for (qsizetype found = name.indexOf(query, 0, Qt::CaseInsensitive); found >= 0;
         found = name.indexOf(query, from, Qt::CaseInsensitive)) {
        if (found > from)
            segments.append({name.mid(from, found - from), false});
        segments.append({name.mid(found, query.size()), true});
        from = found + query.size();
    }
    // An empty name still gives one segment, an empty plain one.
    if (from < name.size() || segments.isEmpty())
        segments.append({name.mid(from), false});
    return segments;
}

QString highlightedNameMarkup(const QString& name, const QString& query, const QColor& color)
{
    QString markup;
    for (const NameSegment& segment : highlightNameSegments(name, query)) {
        const QString text = segment.text.toHtmlEscaped();
        // Both values go into one arg() call, so a "%1" inside the name is not taken for a
        // placeholder.
        markup += segment.highlighted
            ? QStringLiteral("<b><font color=\"%1\">%2</font></b>").arg(color.name(), text)
            : text;
    }
    return markup;
}

} // namespace tessary
