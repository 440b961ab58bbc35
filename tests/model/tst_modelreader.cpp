// Randomised reader test: many thousands of random, truncated and mutated
// texts must all be read to an end without a crash or an out-of-range read
// (run it under the sanitizer build). The seed is printed; set
// VERMALIA_TEST_SEED to replay a run.

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"

#include <QTextStream>
#include <QtTest>

#include <random>

using namespace Vermalia;

// QtTest runs the slots in the order they are declared, so initTestCase() seeds the one generator
// before the others draw from it. That generator runs on from slot to slot: a slot run alone gets
// other texts than it gets in a full run with the same seed.
class TestModelReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void randomTexts();
    void truncatedTexts();
    void mutatedTexts();
    void validModelsRoundTrip();

private:
    QString randomValidText();
    void readBothWays(const QString& text);

    quint64 seed = 0;
    std::mt19937_64 random;
    int texts = 0;
};

void TestModelReader::initTestCase()
{
    bool ok = false;
    seed = qEnvironmentVariable("VERMALIA_TEST_SEED").toULongLong(&ok);
    // ok is false both when the variable is unset and when it does not hold a whole number.
    // random_device gives 32 bits a draw, so two draws fill the 64-bit seed.
    if (!ok)
        seed = std::random_device()() ^ (quint64(std::random_device()()) << 32);
    qInfo("seed %llu (replay with VERMALIA_TEST_SEED=%llu)", (unsigned long long)seed, (unsigned long long)seed);
    random.seed(seed);
}

QString TestModelReader::randomValidText()
{
    // Valid means well formed and no more: ids are drawn from 0 to 39 independently, so a model
    // may repeat an id or link products it does not hold, and with both counts at 0 it is empty.
    Model model;
    std::uniform_int_distribution<int> count(0, 8);
    std::uniform_real_distribution<double> real(-4, 4);
    const int products = count(random);
    for (int i = 0; i < products; ++i) {
        // Ten to a power between -4 and 4 spreads the fourth value over 1e-4 to 1e4; about two
        // products in three get 0 as their last value.
        model.products.append(new ModelProd(int(random() % 40), real(random), real(random), std::pow(10.0, real(random)),
                                            random() % 3 ? 0.0 : real(random)));
    }
    const int links = count(random);
    for (int i = 0; i < links; ++i) {
        model.links.append(new ModelLink(int(random() % 40), int(random() % 40), real(random) * 1e-3, real(random),
                                         random() % 2 == 0));
    }
    return model.toString();
}

// Reads through fromString and through a stream; whatever was read must write
// out to a text that reads back to itself.
void TestModelReader::readBothWays(const QString& text)
{
    ++texts;
    Model model;
    // The result is ignored here because a broken text may well be refused; what counts is that
    // both readers keep the same part of it.
    model.fromString(text);
    QString copy = text;
    QTextStream stream(&copy, QIODevice::ReadOnly);
    Model streamed;
    streamed.read(stream);
    const QString written = model.toString();
    // QFAIL returns from this helper and not from the test, which is why the callers look at
    // currentTestFailed() after each text.
    if (streamed.toString() != written)
        QFAIL(qPrintable(QStringLiteral("string and stream readers differ on \"%1\"").arg(text)));
    Model again;
    if (!again.fromString(written) || again.toString() != written)
        QFAIL(qPrintable(QStringLiteral("\"%1\" read from \"%2\" does not read back").arg(written, text)));
}

void TestModelReader::randomTexts()
{
    // Mostly the characters the scanner reacts to, some others.
    const QString alphabet = QStringLiteral("()*| 0123456789.-+eE\t\nxn");
    std::uniform_int_distribution<int> length(0, 80);
    std::uniform_int_distribution<int> pick(0, alphabet.size() - 1);
    for (int i = 0; i < 15000; ++i) {
        QString text;
        const int n = length(random);
        if (random() % 2)
            text.append(QLatin1Char('('));
        for (int c = 0; c < n; ++c)
            text.append(random() % 50 == 0 ? QChar(ushort(random() % 0x3000)) : alphabet.at(pick(random)));
        readBothWays(text);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestModelReader::truncatedTexts()
{
    for (int i = 0; i < 300; ++i) {
        const QString text = randomValidText();
        // The length stops one short of the whole text, so each prefix lacks at least the last
        // character and fromString() must report it as incomplete.
        for (int length = 0; length < text.size(); ++length) {
            Model model;
            if (model.fromString(text.left(length)))
                QFAIL(qPrintable(QStringLiteral("prefix \"%1\" read as complete").arg(text.left(length))));
            readBothWays(text.left(length));
            if (QTest::currentTestFailed())
                return;
        }
    }
}

void TestModelReader::mutatedTexts()
{
    const QString alphabet = QStringLiteral("()*| 0-.e9");
    for (int i = 0; i < 15000; ++i) {
        QString text = randomValidText();
        const int mutations = 1 + int(random() % 4);
        // An earlier removal may have emptied the text, and the modulo below would then divide by
        // zero.
        for (int m = 0; m < mutations && !text.isEmpty(); ++m) {
            const int at = int(random() % text.size());
            switch (random() % 4) {
            case 0: text.remove(at, 1); break;
            case 1: text.insert(at, alphabet.at(int(random() % alphabet.size()))); break;
            case 2: text[at] = alphabet.at(int(random() % alphabet.size())); break;
            default: text[at] = QChar(); break; // an embedded NUL ends the text
            }
        }
        readBothWays(text);
        if (QTest::currentTestFailed())
            return;
    }
    // The total covers the calls of readBothWays() from this slot and from those that ran before
    // it.
    qInfo("%d texts read", texts);
}

void TestModelReader::validModelsRoundTrip()
{
    for (int i = 0; i < 2000; ++i) {
        const QString text = randomValidText();
        Model model;
        QVERIFY(model.fromString(text));
        QCOMPARE(model.toString(), text);
    }
}

QTEST_GUILESS_MAIN(TestModelReader)
#include "tst_modelreader.moc"
