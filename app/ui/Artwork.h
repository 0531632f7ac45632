/// The icon and the banners, drawn as vectors so that they are sharp at any scale.
#pragma once

#include <QIcon>
#include <QWidget>

QIcon applicationIcon();

/// A strip of drafting paper with the emblem: along the top of a page with its title, or along its side.
class Banner : public QWidget
{
public:
    explicit Banner(Qt::Orientation orientation, QString title = {});

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Qt::Orientation m_orientation;
    QString m_title;
};
