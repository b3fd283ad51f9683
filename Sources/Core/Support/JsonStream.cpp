#include "Core/Support/JsonStream.h"

namespace tavrin::core::json {

const Shape* Shape::whole()
{
    static const Shape shape = [] {
        Shape s;
        s.whole_ = true;
        return s;
    }();
    return &shape;
}

Shape& Shape::member(const std::string& key, const Shape* shape)
{
    members_.insert_or_assign(key, shape);
    return *this;
}

Shape& Shape::anyMember(const Shape* shape)
{
    anyMember_ = shape;
    return *this;
}

Shape& Shape::elements(const Shape* shape)
{
    elements_ = shape;
    return *this;
}

const Shape* Shape::memberShape(const std::string& key) const
{
    if (whole_) return this;
    const auto found = members_.find(key);
    return found != members_.end() ? found->second : anyMember_;
}

const Shape* Shape::elementShape() const { return whole_ ? this : elements_; }

namespace {

/// Builds the tree from parser events, diverting the elements of streamed
/// containers to the consumer.
class StreamingBuilder {
public:
    StreamingBuilder(StreamConsumer& consumer, const Shape* expected, std::size_t maxDepth)
        : consumer_(consumer), expected_(expected), maxDepth_(maxDepth)
    {
    }

    Json result() { return std::move(root_); }

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool v) { return scalar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return scalar(Json(v)); }
    bool string(Json::string_t& v) { return scalar(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return scalar(Json(Json::binary_t(std::move(v)))); }

    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool key(Json::string_t& k)
    {
        if (skipDepth_ > 0) return true;
        Frame& top = frames_.back();
        top.key = std::move(k);
        top.next = top.shape->memberShape(top.key);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        throw DecodingError::dataCorrupted(std::string("The given data was not valid JSON. ") + e.what());
    }

private:
    struct Frame {
        Json* value;
        bool isArray;
        bool streams;
        const Shape* shape;
        std::size_t count = 0;
        std::string key;
        // What the member after `key` is read as (null: skipped).
        const Shape* next = nullptr;
    };

    /// What the value about to be parsed is read as; null when it is skipped.
    const Shape* shapeOfNext() const
    {
        if (frames_.empty()) return expected_;
        const Frame& top = frames_.back();
        return top.isArray ? top.shape->elementShape() : top.next;
    }

    /// A skipped value has ended; an array still counts it, so later
    /// elements keep their positions.
    void skipped()
    {
        if (!frames_.empty() && frames_.back().isArray) ++frames_.back().count;
    }

    PathStep stepInTop() const
    {
        const Frame& top = frames_.back();
        if (top.isArray) return PathStep{{}, top.count, true};
        return PathStep{top.key, 0, false};
    }

    Json* place(Json&& v)
    {
        if (frames_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& top = frames_.back();
        if (top.streams) {
            element_ = std::move(v);
            inElement_ = true;
            return &element_;
        }
        if (top.isArray) {
            top.value->push_back(std::move(v));
            return &top.value->back();
        }
        // A repeated key replaces the earlier value, as the plain parse does.
        Json& slot = (*top.value)[top.key];
        slot = std::move(v);
        return &slot;
    }

    /// The value just placed in the top container is whole.
    void finishValue()
    {
        if (frames_.empty()) return;
        Frame& top = frames_.back();
        if (top.streams) {
            consumer_.take(path_, stepInTop(), std::move(element_));
            element_ = Json();
            inElement_ = false;
        }
        if (top.isArray) ++top.count;
    }

    bool scalar(Json&& v)
    {
        if (skipDepth_ > 0) return true;
        if (!shapeOfNext()) {
            skipped();
            return true;
        }
        place(std::move(v));
        finishValue();
        return true;
    }

    bool open(bool isArray)
    {
        if (frames_.size() + skipDepth_ >= maxDepth_)
            throw DecodingError::dataCorrupted("The given data was not valid JSON. Objects and arrays are nested more than "
                                               + std::to_string(maxDepth_) + " deep.");
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return true;
        }
        const Shape* shape = shapeOfNext();
        if (!shape) {
            skipDepth_ = 1;
            return true;
        }
        const bool nested = !frames_.empty();
        PathStep step;
        if (nested) step = stepInTop();
        Json* value = place(isArray ? Json::array() : Json::object());
        if (nested) path_.push_back(std::move(step));
        const bool streams = !inElement_ && consumer_.streams(path_, isArray);
        frames_.push_back(Frame{value, isArray, streams, shape, 0, {}, nullptr});
        return true;
    }

    bool close()
    {
        if (skipDepth_ > 0) {
            if (--skipDepth_ == 0) skipped();
            return true;
        }
        frames_.pop_back();
        if (!frames_.empty()) path_.pop_back();
        finishValue();
        return true;
    }

    StreamConsumer& consumer_;
    const Shape* expected_;
    std::size_t maxDepth_;
    // Open containers inside a skipped value (0: not skipping).
    std::size_t skipDepth_ = 0;
    Json root_;
    Json element_;
    bool inElement_ = false;
    std::vector<Frame> frames_;
    // The steps from the root to the top frame's container.
    Path path_;
};

} // namespace

Json parseStreaming(std::string_view text, StreamConsumer& consumer, const Shape* expected, std::size_t maxDepth)
{
    StreamingBuilder builder(consumer, expected, maxDepth);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return builder.result();
}

} // namespace tavrin::core::json
