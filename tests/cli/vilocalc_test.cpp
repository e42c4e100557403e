// placeholder
#include <QTest>
class ViloCalcTest : public QObject {
    Q_OBJECT
};
QTEST_GUILESS_MAIN(ViloCalcTest)
#include "vilocalc_test.moc"
