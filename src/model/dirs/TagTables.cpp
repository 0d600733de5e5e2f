/*
 * Holds the tables for colour labels, tied together by the label number 0 to 7. The number is the
 * position in both lists of label names and in the array of known names, and as decimal text it is
 * the key of the colours. These tables are built on first use and then kept; the list of text tags
 * starts empty and is changed in place by its callers.
 */
#include "model/dirs/TagTables.h"

#include <QCoreApplication>

namespace TagTables {

const QStringList& labelNames()
{
    // The order carries the meaning: position 2 has to be Green here and in the other tables.
    // Translation happens once, so a translator installed after the first call has no effect.
    static const QStringList names
        = {QCoreApplication::translate("Labels", "None"), QCoreApplication::translate("Labels", "Gray"),
            QCoreApplication::translate("Labels", "Green"), QCoreApplication::translate("Labels", "Purple"),
            QCoreApplication::translate("Labels", "Blue"), QCoreApplication::translate("Labels", "Yellow"),
            QCoreApplication::translate("Labels", "Red"), QCoreApplication::translate("Labels", "Orange")};
    return names;
}

const QStringList& localizedLabelNames()
{
    static const QStringList texts = [] {
        QStringList made;
        for (qsizetype number = 0; number < labelNames().size(); ++number)
            made << (number == 0 ? labelNames().at(0)
                                 : labelNames().at(number) + QLatin1Char('\n') + QString::number(number));
        return made;
    }();
    return texts;
}

const std::array<QStringList, 8>& knownColorNames()
{
    // The empty list at 0 keeps the positions equal to the label numbers, so "Rojo" is found at 6.
    // A spelling that several languages share stands once, such as "Verde".
    static const std::array<QStringList, 8> names = {
        QStringList(),
        QStringList {
            "Gray", "Grey", "Grau", "Gris", "Grigio", "Grijs", "Cinza", "Серый", "Сірий", "灰色", "グレイ"},
        QStringList {"Green", "Grün", "Vert", "Verde", "Groen", "Зелёный", "Зелений", "绿色", "グリーン"},
        QStringList {"Purple", "Violett", "Violet", "Viola", "Morado", "Paars", "Roxo", "Лиловый",
            "Фіолетовий", "紫色", "パープル"},
        QStringList {"Blue", "Blau", "Bleu", "Azul", "Blu", "Blauw", "Синий", "Синій", "蓝色", "ブルー"},
        QStringList {"Yellow", "Gelb", "Jaune", "Amarillo", "Giallo", "Geel", "Amarelo", "Жёлтый", "Жовтий",
            "黄色", "イエロー"},
        QStringList {"Red", "Rot", "Rouge", "Rojo", "Rosso", "Rood", "Vermelho", "Красный", "Червоний",
            "红色", "レッド"},
        QStringList {"Orange", "Naranja", "Arancione", "Oranje", "Laranja", "Оранжевый", "Помаранчевий",
            "橙色", "オレンジ"},
    };
    return names;
}

const QHash<QString, QColor>& tagColorByNumber()
{
    // There is no entry for "0", so `value` gives an invalid QColor for it.
    static const QHash<QString, QColor> colors = {
        {QStringLiteral("1"), QColor(142, 142, 147)},
        {QStringLiteral("2"), QColor(52, 199, 89)},
        {QStringLiteral("3"), QColor(175, 82, 222)},
        {QStringLiteral("4"), QColor(0, 122, 255)},
        {QStringLiteral("5"), QColor(255, 204, 0)},
        {QStringLiteral("6"), QColor(255, 59, 48)},
        {QStringLiteral("7"), QColor(255, 149, 0)},
    };
    return colors;
}

QStringList& textTags()
{
    static QStringList tags;
    return tags;
}

} // namespace TagTables
