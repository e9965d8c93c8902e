#pragma once

// Where the device was, as the application last said, to three decimals.
class TallyLocation {
public:
    TallyLocation() = default;
    TallyLocation(double latitude, double longitude, float accuracy);

    // Latitude and longitude truncated to three decimals, the accuracy the
    // mean of both absolute accuracies so truncated.
    void set(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);

    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }
    float accuracy() const { return m_accuracy; }

    // The value times 1000, truncated toward zero to 32 bits, divided by
    // 1000; NaN gives 0, values beyond 32 bits saturate.
    static double reduceLocationPrecision(double value);

private:
    double m_latitude = 0;
    double m_longitude = 0;
    float m_accuracy = 0;
};
