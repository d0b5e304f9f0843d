/*
 * Registers fallback families for Chinese font names and Arial; Qt tries them in list order when
 * the named family is missing.
 */
#include "platform/fonts.h"

#include <QFont>
#include <QStringList>

void InstallFontSubstitutions()
{
    const QStringList cjk = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "DejaVu Sans"};
    for (const char *name : {"Microsoft YaHei", "微软雅黑", "SimSun", "宋体", "SimHei", "黑体"})
        QFont::insertSubstitutions(QString::fromUtf8(name), cjk);
    QFont::insertSubstitutions("Arial", {"DejaVu Sans", "WenQuanYi Micro Hei"});
}
