#pragma once
#include <QTimer>
#include <QWidget>

// The spinning busy indicator of the first tab: a ring of segments whose head
// moves on one segment every 100 ms while the indicator is visible. It paints
// no background and no border.
class CircularProgress : public QWidget {
    Q_OBJECT
public:
    static constexpr int StepIntervalMs = 100;
    static constexpr int SegmentCount = 12;

    // The head is the progress segment, the one behind it the transition
    // segment, then a trail of active segments; the rest are inactive.
    enum class SegmentState { Progress, Transition, Active, Inactive };

    explicit CircularProgress(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    SegmentState StateOf(int segment) const;
    // Moves the head on by one segment; the timer calls it while visible.
    void Step();
    bool IsAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer FStepTimer;
    int FHead = 0;
};
