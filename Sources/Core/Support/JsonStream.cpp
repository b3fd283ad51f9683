#include "Core/Support/JsonStream.h"

namespace tavrin::core::json {

namespace {

/// Builds the tree from parser events, diverting the elements of streamed
/// containers to the consumer.
class StreamingBuilder {
public:
    explicit StreamingBuilder(StreamConsumer& consumer) : consumer_(consumer) {}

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
        frames_.back().key = std::move(k);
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
        std::size_t count = 0;
        std::string key;
    };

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
        place(std::move(v));
        finishValue();
        return true;
    }

    bool open(bool isArray)
    {
        const bool nested = !frames_.empty();
        PathStep step;
        if (nested) step = stepInTop();
        Json* value = place(isArray ? Json::array() : Json::object());
        if (nested) path_.push_back(std::move(step));
        const bool streams = !inElement_ && consumer_.streams(path_, isArray);
        frames_.push_back(Frame{value, isArray, streams, 0, {}});
        return true;
    }

    bool close()
    {
        frames_.pop_back();
        if (!frames_.empty()) path_.pop_back();
        finishValue();
        return true;
    }

    StreamConsumer& consumer_;
    Json root_;
    Json element_;
    bool inElement_ = false;
    std::vector<Frame> frames_;
    // The steps from the root to the top frame's container.
    Path path_;
};

} // namespace

Json parseStreaming(std::string_view text, StreamConsumer& consumer)
{
    StreamingBuilder builder(consumer);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return builder.result();
}

} // namespace tavrin::core::json
