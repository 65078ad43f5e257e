#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Double_1D;
class Array_Float_1D;
class Array_Float_2D;
class Array_I32_1D;
class Array_I32_2D;
class ModelGrid;
class Partial3D_Float;
class Partial3D_Int32;
class TomoVNS;

// One ray path of a profile for display, from the receiver column back to
// the shot: distance from column 0 (m_x) and elevation (m_z) of its first
// m_count points, with the column and sample of each.
struct VNS_Profile_Base_Path {
    int32_t m_count = 0;
    std::shared_ptr<Array_Double_1D> m_x;
    std::shared_ptr<Array_Double_1D> m_z;
    std::shared_ptr<Array_I32_1D> m_columns;
    std::shared_ptr<Array_I32_1D> m_samples;
};

// The vertical 2-D travel-time profile of the VNS model between a shot
// (column 0) and a receiver (column MaxValidX): equally spaced columns of the
// model's depth nodes, refined in depth into SampleFactor samples per node
// interval. A shot fired in column 0 spreads column by column by a
// shortest-path step; the receiver time is read at the top of the last column
// and the ray traced back through BackSample. In the marine layout the top
// node of each column is the sea floor and the water above lies outside the
// node grid (fireShot_Marine, setReceiver_Marine).
//
// Slowness in ms per length unit, times in ms. One profile per user, used on
// one thread; no lock.
class VNS_Profile_Base {
public:
    // Sample factor 2 below 3, else at most 5.
    VNS_Profile_Base(double spacing, int32_t nodeCountZ, int32_t sampleFactor);
    ~VNS_Profile_Base();
    VNS_Profile_Base(const VNS_Profile_Base&) = delete;
    VNS_Profile_Base& operator=(const VNS_Profile_Base&) = delete;

    // Lays MaxValidX + 1 columns from (x0, y0) to (x1, y1); false (MaxValidX
    // 0) for points less than 5 apart.
    bool setLine(double x0, double y0, double x1, double y1);
    // The named array, created zero-filled, re-made when it has fewer rows
    // than ColumnCount.
    std::shared_ptr<Array_Float_1D> LineArray(const std::string& name);
    std::shared_ptr<Array_Float_2D> ColumnArray(const std::string& name);
    std::shared_ptr<Array_Float_2D> SampleArray(const std::string& name);
    void sample_from_columns(const std::shared_ptr<Array_Float_2D>& columns,
                             const std::shared_ptr<Array_Float_2D>& samples);
    void columns_from_samples(const std::shared_ptr<Array_Float_2D>& samples,
                              const std::shared_ptr<Array_Float_2D>& columns);

    // FireState 1 (land), 2 (marine) or 3 (no times: callers skip the pick).
    void fireShot(float shotZ);
    // False when column 0 gave no usable times (reported once per profile;
    // the times stay 999999).
    bool fireShot_FirstColumn();
    void fireShot_FirstTwoColumnsV2();
    void fireShot_Column(int32_t c);
    int32_t fireShot_Marine();
    void setReceiver(float receiverZ);
    void setReceiver_Marine();
    void apply_HTI();

    float top_node_z(int32_t c);
    float water_depth_z(int32_t c);

    // ---- display support (vns_profile_base_display.cpp) ---------------------------
    // ColumnArray("VelocityIncrease"): velocity gained from the node above,
    // for columns 0 .. MaxValidX (node 0 repeats node 1); nothing with one node.
    void compute_velocity_increase();
    // The cursor at (distance along the profile, elevation): the nearest
    // column and, in it, the nearest node, and that node's depth below the
    // column's "Elevation".
    void set_cursor(double distance, double z);
    // The column array's value at the cursor ("Velocity": 1000 / the
    // slowness); -9999 for an array the profile does not hold.
    double value_at_cursor(const std::string& name);
    // About 40 rays (m_paths) from receivers spread along the profile back to
    // the shot, following the last shot's back pointers; none when not Valid.
    void compute_rays();

    double CursorDistance = 0.0;
    double CursorZ = 0.0;
    int32_t CursorColumn = 0;
    int32_t CursorNode = 0;
    double CursorDepth = 0.0;

    // Error reports of this profile, one of each kind for its life.
    bool m_reportedShotTime = false;
    bool m_reportedFirstColumn = false;
    bool m_reportedBadIndex = false;

    bool Marine = false;
    double WaterVelocity = 5000.0;
    int32_t FireState = 3;
    bool MarineShotValid = false;
    bool DirectThroughWater = false;
    double DirectWaterTime = 10000000.0;
    int32_t FirstMarineColumn = 0;
    int32_t LastMarineColumn = 0;
    bool Valid = false;
    double ColumnSpacing = 1.0;
    double MaxDepth = 0.0;
    int32_t DeepestSample = 0;
    std::shared_ptr<Array_Double_1D> ColumnX;
    std::shared_ptr<Array_Double_1D> ColumnY;
    std::shared_ptr<Array_Double_1D> ColumnDistance;
    std::shared_ptr<Array_Double_1D> ColumnStep;
    std::shared_ptr<Array_Double_1D> RayTime;
    double Offset = 0.0;
    double ProfileAngle = 0.0;
    int32_t ColumnCount = 500;
    int32_t MaxValidX = 0;
    int32_t NodeCountZ = 1;
    int32_t NodeCountSample = 1;
    int32_t SampleFactor = 2;
    std::shared_ptr<Array_I32_2D> BackSample;
    std::shared_ptr<Array_Bool_1D> ColumnInside;
    int32_t ColumnsOutside = 0;
    int32_t ColumnsInside = 0;
    bool VTI_Constant_Apply = false;
    double VTI_Constant_Epsilon = 0.1;
    std::map<std::string, std::shared_ptr<Array_Float_1D>> LineArrays;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> ColumnArrays;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> SampleArrays;
    std::shared_ptr<Array_I32_1D> SampleLowerNode;
    std::shared_ptr<Array_Float_1D> SampleLowerWeight;
    std::shared_ptr<Array_I32_1D> SampleUpperNode;
    std::shared_ptr<Array_Float_1D> SampleUpperWeight;
    int32_t LowerShotIndexZ = 0;
    int32_t UpperShotIndexZ = 0;
    bool ShotValid = false;
    double ShotWorldZ = 0.0;
    double SlownessAtShot = 0.0;
    double ReceiverWorldZ = 0.0;
    double ReceiverTime = 999999.0;
    std::shared_ptr<Array_I32_1D> RaySample;
    std::shared_ptr<Array_I32_1D> CellX0;
    std::shared_ptr<Array_I32_1D> CellY0;
    std::shared_ptr<Array_I32_1D> CellX1;
    std::shared_ptr<Array_I32_1D> CellY1;
    std::shared_ptr<Array_Float_1D> CellWeightX0;
    std::shared_ptr<Array_Float_1D> CellWeightY0;
    std::shared_ptr<Array_Float_1D> CellWeightX1;
    std::shared_ptr<Array_Float_1D> CellWeightY1;
    // Ray paths kept for display.
    std::vector<std::shared_ptr<VNS_Profile_Base_Path>> m_paths;

private:
    void allocateColumns();
    // The named arrays as ColumnArray, SampleArray and LineArray give them,
    // through a slot of the map found on first use: fireShot reads the same
    // few for every pick. No entry of the maps is ever erased, so a slot
    // stays where it is for the life of the profile.
    const std::shared_ptr<Array_Float_2D>& columnSlot(std::shared_ptr<Array_Float_2D>*& slot, const char* name);
    const std::shared_ptr<Array_Float_2D>& sampleSlot(std::shared_ptr<Array_Float_2D>*& slot, const char* name);
    const std::shared_ptr<Array_Float_1D>& lineSlot(std::shared_ptr<Array_Float_1D>*& slot, const char* name);
    std::shared_ptr<Array_Float_2D>* m_columnSlownessSlot = nullptr;
    std::shared_ptr<Array_Float_2D>* m_columnNodeZSlot = nullptr;
    std::shared_ptr<Array_Float_2D>* m_columnTimeSlot = nullptr;
    std::shared_ptr<Array_Float_2D>* m_sampleSlownessSlot = nullptr;
    std::shared_ptr<Array_Float_2D>* m_sampleNodeZSlot = nullptr;
    std::shared_ptr<Array_Float_2D>* m_sampleTimeSlot = nullptr;
    std::shared_ptr<Array_Float_1D>* m_lineElevationSlot = nullptr;
    std::shared_ptr<Array_Float_1D>* m_lineWaterDepthSlot = nullptr;
    // fireShot_Column for the columns from .. to in turn.
    void fireShot_Columns(int32_t from, int32_t to);
    // Row pointers of the current shot's sample arrays.
    float** m_nodeZ = nullptr;
    float** m_slowness = nullptr;
    float** m_time = nullptr;
    // The previous column's depths, slownesses and times with room on both
    // sides, for the column step's vector form.
    std::vector<float> m_previousColumn;
    // The column step's row masks for the reach l they were made for: entry
    // 8 + k is all ones (no row: a NaN time) unless 0 <= k <= 2 l.
    std::vector<int32_t> m_rowMask;
    int32_t m_rowMaskReach = -1;
    // The same rows as limits on the depth step: entry 8 + k is the column's
    // h when 0 <= k <= 2 l, else NaN (no depth step is within a NaN limit).
    // Made for the reach and h (its bits) in m_rowLimitReach, m_rowLimitBits.
    std::vector<float> m_rowLimit;
    int32_t m_rowLimitReach = -1;
    uint32_t m_rowLimitBits = 0;
    // 0, 1, 2, ...: the sample index of each row, read into all lanes.
    std::vector<int32_t> m_rowIndex;
    // Per column of the current call of fireShot_Columns: reach, depth
    // bound h and the squared step.
    std::vector<int32_t> m_columnReach;
    std::vector<float> m_columnBound;
    std::vector<float> m_columnStep2;
};

// The model holder of the VNS pick-QC window: the model, its grid, its
// "Slowness" and "NodeZ", a private copy of "Slowness" and an integer volume
// of the same shape with a zero column wherever "Slowness" has one.
class VNS_3D {
public:
    explicit VNS_3D(const std::shared_ptr<TomoVNS>& model);

    std::shared_ptr<TomoVNS> m_model;
    std::shared_ptr<ModelGrid> m_grid;
    double m_spacing = 1.0;
    std::shared_ptr<Partial3D_Float> m_slowness;
    std::shared_ptr<Partial3D_Float> m_nodeZ;
    std::shared_ptr<Partial3D_Float> m_slownessCopy;
    int32_t m_length1 = 1;
    int32_t m_length2 = 1;
    int32_t m_length3 = 1;
    std::shared_ptr<Partial3D_Int32> m_flags;
};

}  // namespace Tarnwick
