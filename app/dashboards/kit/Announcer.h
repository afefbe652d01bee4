#pragma once

#include <QString>
#include <QWidget>

namespace tarvel {

// News a person did not ask to read (what a connection came to), told to assistive
// technology: read as a notification whose name is the news. It draws nothing and takes no
// space of its own.
class Announcer : public QWidget {
    Q_OBJECT
public:
    explicit Announcer(QWidget* parent = nullptr);

    // Gives the node the text and tells assistive technology, once per call, that it has
    // something to say, even when it says what it said last.
    void announce(const QString& text);
    // Words what was said last anew (in another language) without saying it again.
    void reword(const QString& text);
    QString text() const { return accessibleName(); }

signals:
    void announced(const QString& text);
};

}  // namespace tarvel
