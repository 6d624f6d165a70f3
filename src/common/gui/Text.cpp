/*
 * Converts texts as UTF-8 and paths through QFile's file name encoding.
 */
#include "common/gui/Text.h"

#include <QByteArray>
#include <QFile>

namespace qs::ui {

QString qText(std::string_view text)
{
    // The length is passed because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string coreText(const QString& text)
{
    return text.toStdString();
}

QString qPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string corePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

std::string corePath(const QByteArray& path)
{
    return path.toStdString();
}

bool pathSurvivesQt(const std::string& path)
{
    // Bytes that decoding had to replace come back different, so the comparison fails.
    return corePath(qPath(path)) == path;
}

} // namespace qs::ui
