#pragma once

// A synthetic 2-D line for tests that build datasets and merges from
// gathers: stations at points 100, 101, ... every `spacing` metres along the
// easting from 1000 m, shots on the same line at every `shotStep`-th station
// from the third, each recorded by every station. Samples are a smooth
// function of shot, station and time; the first break of each trace,
// offset / velocity, is stored as ("Trace", "Pick_User") in milliseconds.
// With `spikeDelay` zero or more, a trace is zero but for one spike of 1 at
// its first break plus that delay, on the nearest sample, for the pickers.

#include "data/Gather/gather.h"

#include "tests/data/Gather/gather_testing.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Tarnwick::Test {

struct SyntheticLine {
    int32_t stations = 100;
    int32_t shots = 20;
    int32_t shotStep = 5;
    double spacing = 10.0;
    double velocity = 2000.0;
    int32_t samples = 250;
    float sampleInterval = 4.0f;
    double spikeDelay = -1.0;

    // A line of `stations` stations and `shots` shots `shotStep` points apart,
    // the rest as above.
    static SyntheticLine of(int32_t stations, int32_t shots, int32_t shotStep)
    {
        SyntheticLine line;
        line.stations = stations;
        line.shots = shots;
        line.shotStep = shotStep;
        return line;
    }

    int32_t stationPoint(int32_t s) const { return 100 + s; }
    int32_t shotPoint(int32_t k) const { return 102 + shotStep * k; }
    double easting(int32_t point) const { return 1000.0 + spacing * (point - 100); }
    double firstBreakMs(int32_t shotPoint, int32_t stationPoint) const
    {
        return 1000.0 * std::fabs(easting(stationPoint) - easting(shotPoint)) / velocity;
    }
    // The spike's time in ms (spikeDelay >= 0).
    double spikeMs(int32_t shotPoint, int32_t stationPoint) const
    {
        return sampleInterval * std::round((firstBreakMs(shotPoint, stationPoint) + spikeDelay) / sampleInterval);
    }
    float sample(int32_t shotPoint, int32_t stationPoint, int32_t k) const
    {
        if (spikeDelay >= 0.0) return k * sampleInterval == spikeMs(shotPoint, stationPoint) ? 1.0f : 0.0f;
        return static_cast<float>(std::sin(0.05 * k + 0.3 * stationPoint + 0.7 * shotPoint));
    }

    // The shot gather of shot k, one trace per station in station order.
    std::shared_ptr<Gather> shotGather(int32_t k) const
    {
        const int32_t shot = shotPoint(k);
        std::vector<std::vector<float>> traces(static_cast<size_t>(stations));
        for (int32_t s = 0; s < stations; ++s)
            for (int32_t i = 0; i < samples; ++i) traces[size_t(s)].push_back(sample(shot, stationPoint(s), i));
        auto g = gatherOfSamples(traces, sampleInterval);
        const std::vector<double> ones(static_cast<size_t>(stations), 1.0);
        const auto all = [this](double v) { return std::vector<double>(static_cast<size_t>(stations), v); };
        std::vector<double> points, eastings, picks, channels;
        for (int32_t s = 0; s < stations; ++s) {
            points.push_back(stationPoint(s));
            eastings.push_back(easting(stationPoint(s)));
            picks.push_back(firstBreakMs(shot, stationPoint(s)));
            channels.push_back(s + 1);
        }
        setHeaderValues(*g, "Shot", "LineNumber", ones, 1);
        setHeaderValues(*g, "Shot", "PointNumber", all(shot), 1);
        setHeaderValues(*g, "Shot", "PointIndex", ones, 1);
        setHeaderValues(*g, "Shot", "Easting", all(easting(shot)));
        setHeaderValues(*g, "Shot", "Northing", all(5000));
        setHeaderValues(*g, "Shot", "Elevation", all(50));
        setHeaderValues(*g, "Station", "LineNumber", ones, 1);
        setHeaderValues(*g, "Station", "PointNumber", points, 1);
        setHeaderValues(*g, "Station", "PointIndex", ones, 1);
        setHeaderValues(*g, "Station", "Easting", eastings);
        setHeaderValues(*g, "Station", "Northing", all(5000));
        setHeaderValues(*g, "Station", "Elevation", all(40));
        setHeaderValues(*g, "Trace", "Pick_User", picks);
        setHeaderValues(*g, "Trace", "Channel", channels, 1);
        return g;
    }
};

}  // namespace Tarnwick::Test
