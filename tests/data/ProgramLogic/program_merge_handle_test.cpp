// What the merge hands out of its shot and station tables, held by the
// compiler: an edit of them outside the merge's own edits does not build.

#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/table.h"
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

using namespace Tarnwick;

namespace {

// What may be done with what the merge hands out. Each trait is true when
// the expression compiles for T.
using Handle = decltype(std::declval<Program_Merge&>().shot_table());

template <class T, class = void>
struct CellWritable : std::false_type {};
template <class T>
struct CellWritable<T, std::void_t<decltype(std::declval<T>()->putInt32(0, 0, 1))>> : std::true_type {};

template <class T, class = void>
struct ColumnSettable : std::false_type {};
template <class T>
struct ColumnSettable<T, std::void_t<decltype(std::declval<T>()->column_set_int32(std::string(), 0))>>
    : std::true_type {};

template <class T, class = void>
struct ColumnCopyable : std::false_type {};
template <class T>
struct ColumnCopyable<T, std::void_t<decltype(std::declval<T>()->column_copy_typed(std::string(), std::string()),
                                              std::declval<T>()->column_multiply(std::string(), std::string(), 1.0))>>
    : std::true_type {};

template <class T, class = void>
struct CopiedByID : std::false_type {};
template <class T>
struct CopiedByID<T, std::void_t<decltype(std::declval<T>()->column_copy_by_id(std::string(), nullptr))>>
    : std::true_type {};

template <class T, class = void>
struct ColumnDroppable : std::false_type {};
template <class T>
struct ColumnDroppable<T, std::void_t<decltype(std::declval<T>()->column_drop(std::string()))>> : std::true_type {};

template <class T, class = void>
struct ArrayWritable : std::false_type {};
template <class T>
struct ArrayWritable<T, std::void_t<decltype(std::declval<T>()->column_from_array_int32(std::string(), nullptr))>>
    : std::true_type {};

// Through a column object, by name or by index.
template <class T, class = void>
struct ColumnObjectWritable : std::false_type {};
template <class T>
struct ColumnObjectWritable<T, std::void_t<decltype(std::declval<T>()->column(std::string())->setInt32(0, 1))>>
    : std::true_type {};
template <class T, class = void>
struct ColumnAtWritable : std::false_type {};
template <class T>
struct ColumnAtWritable<T, std::void_t<decltype(std::declval<T>()->column_at(0)->setInt32(0, 1))>> : std::true_type {};

// Through a view sharing its column objects.
template <class T, class = void>
struct SharedViewWritable : std::false_type {};
template <class T>
struct SharedViewWritable<T, std::void_t<decltype(std::declval<T>()->share_columns()->putInt32(0, 0, 1))>>
    : std::true_type {};
template <class T, class = void>
struct ShallowViewWritable : std::false_type {};
template <class T>
struct ShallowViewWritable<T, std::void_t<decltype(std::declval<T>()->shallow_copy()->putInt32(0, 0, 1))>>
    : std::true_type {};
template <class T, class = void>
struct SubsetWritable : std::false_type {};
template <class T>
struct SubsetWritable<T, std::void_t<decltype(std::declval<T>()->subset({})->putInt32(0, 0, 1))>> : std::true_type {};

// Its column objects taken into a table of one's own.
template <class T, class = void>
struct ColumnsTakable : std::false_type {};
template <class T>
struct ColumnsTakable<T, std::void_t<decltype(std::declval<Table&>().replace_model_columns(std::string(),
                                                                                           std::declval<T>()))>>
    : std::true_type {};

// Its column list changed in place.
template <class T, class = void>
struct ColumnListReachable : std::false_type {};
template <class T>
struct ColumnListReachable<T, std::void_t<decltype(std::declval<T>()->m_columns)>> : std::true_type {};

using Own = std::shared_ptr<Table>;

// Each way holds for a table of one's own: the traits see what they test.
static_assert(CellWritable<Own>::value && ColumnSettable<Own>::value && ColumnCopyable<Own>::value &&
              CopiedByID<Own>::value && ColumnDroppable<Own>::value && ArrayWritable<Own>::value &&
              ColumnObjectWritable<Own>::value && ColumnAtWritable<Own>::value && SharedViewWritable<Own>::value &&
              ShallowViewWritable<Own>::value && SubsetWritable<Own>::value && ColumnsTakable<Own>::value);
// No table hands out the list of its column objects.
static_assert(!ColumnListReachable<Own>::value);
// None compiles for the merge's tables: their flags and columns change only
// through the merge's edits.
static_assert(!std::is_convertible_v<Handle, std::shared_ptr<Table>>, "the merge hands out its tables read-only");
static_assert(std::is_same_v<decltype(std::declval<Program_Merge&>().station_table()), Handle> &&
              std::is_same_v<decltype(std::declval<Program_Merge&>().order_table()), Handle>);
static_assert(!CellWritable<Handle>::value && !ColumnSettable<Handle>::value && !ColumnCopyable<Handle>::value &&
                  !CopiedByID<Handle>::value && !ColumnDroppable<Handle>::value && !ArrayWritable<Handle>::value,
              "a cell or column of a merge table is written through flags_change, column_derive or columns_write");
static_assert(!ColumnObjectWritable<Handle>::value && !ColumnAtWritable<Handle>::value,
              "a merge table's column objects are handed out read-only");
static_assert(!SharedViewWritable<Handle>::value && !ShallowViewWritable<Handle>::value &&
                  !SubsetWritable<Handle>::value && !ColumnsTakable<Handle>::value,
              "a view of a merge table's columns is read-only");
static_assert(!std::is_default_constructible_v<ColumnShare>, "only the merge and its views make a writable view");
// A dataset matches its points against the merge's tables while it loads,
// reading them.
static_assert(!CellWritable<decltype(std::declval<Dataset_Base&>().m_mergeShotTable)>::value &&
              !CellWritable<decltype(std::declval<Dataset_Base&>().m_mergeStationTable)>::value);

}  // namespace
