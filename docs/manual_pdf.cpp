// Lays out Markdown files as one PDF with Qt's own text document, so the
// manual needs nothing beyond the Qt the program already uses.
//   vantrel_manual_pdf OUTPUT.pdf SECTION.md...
// The sections are joined in the order given; images are looked up relative
// to the first section's folder and shrunk to the width of the text.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <cstdio>

namespace {

// Qt lays images out at 96 pixels per inch and scales them to the device.
constexpr double kImagePixelsPerInch = 96.0;
// QTextDocument::print adds 2 cm on every side of the writer's margins.
constexpr double kPrintMarginInch = 2.0 / 2.54;

bool shrink_images(QTextDocument& doc, double text_width_pixels)
{
    bool all_found = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QVariant data = doc.resource(QTextDocument::ImageResource, QUrl(image.name()));
            const QImage picture = data.value<QImage>();
            if (picture.isNull()) {
                std::fprintf(stderr, "manual: image not found: %s\n", qPrintable(image.name()));
                all_found = false;
                continue;
            }
            const double width = std::min<double>(picture.width(), text_width_pixels);
            image.setWidth(width);
            image.setHeight(width * picture.height() / picture.width());
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
    return all_found;
}

void style_tables(QTextDocument& doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextTable* table = QTextCursor(block).currentTable();
        if (!table) continue;
        QTextTableFormat format = table->format();
        format.setCellPadding(3);
        format.setCellSpacing(0);
        format.setBorder(0.5);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table->setFormat(format);
    }
}

// Every top-level heading after the first starts a new page.
void break_before_chapters(QTextDocument& doc)
{
    bool first = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1) continue;
        if (first) {
            first = false;
            continue;
        }
        QTextBlockFormat format = block.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).setBlockFormat(format);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: vantrel_manual_pdf OUTPUT.pdf SECTION.md...\n");
        return 2;
    }
    QString markdown;
    for (int i = 2; i < argc; ++i) {
        QFile section(QString::fromLocal8Bit(argv[i]));
        if (!section.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "manual: cannot read %s\n", argv[i]);
            return 1;
        }
        markdown += QString::fromUtf8(section.readAll()) + QStringLiteral("\n\n");
    }

    QTextDocument doc;
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(argv[2])).absolutePath() + '/'));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setMarkdown(markdown);

    const QString output = QString::fromLocal8Bit(argv[1]);
    QPdfWriter writer(output);
    writer.setTitle(QStringLiteral("Vantrel Users' Manual"));
    writer.setCreator(QStringLiteral("Vantrel"));
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
    const double text_inches =
        writer.pageLayout().paintRect(QPageLayout::Inch).width() - 2 * kPrintMarginInch;

    const bool images_found = shrink_images(doc, text_inches * kImagePixelsPerInch);
    style_tables(doc);
    break_before_chapters(doc);
    doc.print(&writer);
    if (!images_found) return 1;
    if (!QFileInfo(output).isFile()) {
        std::fprintf(stderr, "manual: %s was not written\n", qPrintable(output));
        return 1;
    }
    return 0;
}
