#include "vdir_store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <thread>

#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "errors.h"

namespace ekbridge {
namespace {

constexpr std::string_view ics_extension = ".ics";
// The list a new store starts with.
constexpr const char* first_list_id = "reminders";
constexpr std::string_view first_list_name = "Reminders";

class unique_fd {
public:
    explicit unique_fd(int fd = -1) : m_fd(fd) {}
    unique_fd(unique_fd&& other) noexcept : m_fd(other.release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    ~unique_fd() { reset(); }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

std::string describe(int err) { return g_strerror(err); }

std::string reminder_id_of(std::string_view list, std::string_view href) {
    std::string id(list);
    id += '/';
    id += href;
    return id;
}

bool ends_with_ics(std::string_view name) {
    return name.size() > ics_extension.size() && name.ends_with(ics_extension);
}

struct etag {
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    bool operator==(const etag& o) const {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

etag etag_of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_mtim}; }

enum class read_status { ok, missing, failed };

struct file_read {
    read_status status = read_status::failed;
    int error = 0;
    std::string text;
    struct stat st {};
};

// Reads a regular file inside `dir_fd`. Symbolic links, directories and
// special files count as missing: they are never reminders, and following a
// link could leave the store. `listed_regular` says that a directory listing
// has just shown a regular file; reading a whole list then saves one stat per
// file (and `st` stays empty).
file_read read_file_at(int dir_fd, const char* name, bool listed_regular = false) {
    file_read r;
    unique_fd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        r.error = errno;
        r.status = (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) ? read_status::missing : read_status::failed;
        return r;
    }
    std::size_t expected = 8192;
    if (!listed_regular) {
        if (::fstat(fd.get(), &r.st) != 0) {
            r.error = errno;
            return r;
        }
        if (!S_ISREG(r.st.st_mode)) {
            r.status = read_status::missing;
            return r;
        }
        expected = static_cast<std::size_t>(r.st.st_size);
    }
    // One byte more than expected, so that a file read whole in one call
    // needs no second call to see its end: a short read of a regular file
    // is its end.
    r.text.resize(expected + 1);
    std::size_t filled = 0;
    for (;;) {
        std::size_t wanted = r.text.size() - filled;
        ssize_t n = ::read(fd.get(), r.text.data() + filled, wanted);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.error = errno;
            // Replaced by a directory since it was listed.
            if (errno == EISDIR) r.status = read_status::missing;
            return r;
        }
        filled += static_cast<std::size_t>(n);
        if (n == 0 || static_cast<std::size_t>(n) < wanted) break;
        r.text.resize(r.text.size() * 2);
    }
    r.text.resize(filled);
    r.status = read_status::ok;
    return r;
}

enum class open_status { ok, missing, failed };

struct opened_dir {
    open_status status = open_status::failed;
    int error = 0;
    unique_fd fd;
};

opened_dir open_dir_at(int parent_fd, const char* name) {
    opened_dir d;
    d.fd = unique_fd(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (d.fd) {
        d.status = open_status::ok;
    } else {
        d.error = errno;
        d.status = (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) ? open_status::missing : open_status::failed;
    }
    return d;
}

struct dir_entries {
    bool ok = false;
    int error = 0;
    std::vector<std::string> names;
};

// Lists the entries of a directory that are of `type` (S_IFDIR or S_IFREG),
// without following symbolic links.
dir_entries entries_of(int dir_fd, mode_t type) {
    dir_entries result;
    // A fresh descriptor: readdir must not move the caller's offset.
    int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    for (;;) {
        errno = 0;
        struct dirent* e = ::readdir(dir);
        if (e == nullptr) {
            result.error = errno;
            break;
        }
        if (!is_entry_name(e->d_name)) continue;
        if (type == S_IFREG && !ends_with_ics(e->d_name)) continue;
        unsigned char want = type == S_IFDIR ? DT_DIR : DT_REG;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
            if ((st.st_mode & S_IFMT) != type) continue;
        } else if (e->d_type != want) {
            continue;
        }
        result.names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    result.ok = result.error == 0;
    return result;
}

std::string trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string casefolded(const std::string& s) {
    gchar* folded = g_utf8_casefold(s.c_str(), static_cast<gssize>(s.size()));
    std::string out(folded);
    g_free(folded);
    return out;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

struct temp_file {
    std::string name;
    int error = 0;
};

// Writes `data` to a new hidden temporary file in the directory and flushes
// it to disk, so that a rename or link can put it in place whole.
temp_file write_temp(int dir_fd, std::string_view data, const struct stat* like) {
    temp_file t;
    gchar* uuid = g_uuid_string_random();
    t.name = std::string(".ekbridge-") + uuid + ".tmp";
    g_free(uuid);
    unique_fd fd(::openat(dir_fd, t.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) {
        t.error = errno;
        t.name.clear();
        return t;
    }
    bool ok = true;
    if (like != nullptr) {
        // The replacement keeps the original's owner and permissions. A
        // failed chown (we are not root) leaves the file ours, as any save
        // would.
        (void)::fchown(fd.get(), like->st_uid, like->st_gid);
        ok = ::fchmod(fd.get(), like->st_mode & 07777) == 0;
    }
    ok = ok && write_all(fd.get(), data) && ::fsync(fd.get()) == 0;
    if (ok) {
        int fd_value = fd.release();
        ok = ::close(fd_value) == 0;
    }
    if (!ok) {
        t.error = errno;
        ::unlinkat(dir_fd, t.name.c_str(), 0);
        t.name.clear();
    }
    return t;
}

// Puts a finished temporary file in place under `href`, never replacing an
// existing file.
int link_exclusively(int dir_fd, const std::string& temp, const std::string& href) {
    if (::linkat(dir_fd, temp.c_str(), dir_fd, href.c_str(), 0) == 0) {
        ::unlinkat(dir_fd, temp.c_str(), 0);
        return 0;
    }
    int err = errno;
    if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK) {
        // File systems without hard links can still refuse to replace.
        if (::renameat2(dir_fd, temp.c_str(), dir_fd, href.c_str(), RENAME_NOREPLACE) == 0) return 0;
        err = errno;
    }
    ::unlinkat(dir_fd, temp.c_str(), 0);
    return err;
}

template <class T>
store_result<T> fail(store_status status, std::string detail = {}) {
    store_result<T> r;
    r.status = status;
    r.detail = std::move(detail);
    return r;
}

struct read_slot {
    read_status status = read_status::failed;
    file_kind kind = file_kind::malformed;
    reminder_entry entry;
};

// Reading and parsing thousands of small files is bound by system calls and
// libical's parser; both scale with threads.
void read_all(int dir_fd, const std::string& list, const std::vector<std::string>& names,
              std::vector<read_slot>& slots) {
    slots.resize(names.size());
    prepare_reading();
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < names.size();) {
            read_slot& slot = slots[i];
            file_read f = read_file_at(dir_fd, names[i].c_str(), true);
            slot.status = f.status;
            if (f.status != read_status::ok) continue;
            read_result r = read_reminder(f.text);
            slot.kind = r.kind;
            if (r.kind != file_kind::reminder) continue;
            slot.entry.id = reminder_id_of(list, names[i]);
            slot.entry.json = reminder_json_text(slot.entry.id, r.fields);
            slot.entry.fields = std::move(r.fields);
        }
    };
    // The CPUs this process may run on, which a container or taskset may
    // limit below the machine's count.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::size_t cpus = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                           ? static_cast<std::size_t>(CPU_COUNT(&allowed))
                           : std::max(1u, std::thread::hardware_concurrency());
    std::size_t wanted = std::min<std::size_t>({std::max<std::size_t>(cpus, 1), 8, names.size() / 64 + 1});
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < wanted; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads only make it slower
        }
    }
    work();
    for (std::thread& t : threads) t.join();
}

// A new store has one list, as a new system store does, so there is something to link to
// before the user makes lists of their own.
void add_first_list(int root_fd) {
    if (::mkdirat(root_fd, first_list_id, 0700) != 0) return;
    opened_dir dir = open_dir_at(root_fd, first_list_id);
    if (dir.status != open_status::ok) return;
    temp_file temp = write_temp(dir.fd.get(), first_list_name, nullptr);
    if (temp.name.empty()) return;
    if (::renameat(dir.fd.get(), temp.name.c_str(), dir.fd.get(), "displayname") != 0)
        ::unlinkat(dir.fd.get(), temp.name.c_str(), 0);
}

}  // namespace

std::string root_from_environment() {
    const char* configured = g_getenv("VORN_REMINDERS_DIR");
    if (configured != nullptr && *configured != '\0') return configured;
    gchar* path = g_build_filename(g_get_user_data_dir(), "vorn-do", "reminders", nullptr);
    std::string root(path);
    g_free(path);
    return root;
}

bool is_entry_name(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name.size() <= 255;
}

std::optional<reminder_location> parse_reminder_id(std::string_view id) {
    std::size_t slash = id.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    reminder_location loc{std::string(id.substr(0, slash)), std::string(id.substr(slash + 1))};
    if (!is_entry_name(loc.list) || !is_entry_name(loc.href) || !ends_with_ics(loc.href)) return std::nullopt;
    return loc;
}

std::optional<vdir_store> vdir_store::open(const std::string& root) {
    if (root.empty()) return std::nullopt;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        gchar* parent = g_path_get_dirname(root.c_str());
        g_mkdir_with_parents(parent, 0700);
        g_free(parent);
        // Only the run that made the root adds the first list, never a later one.
        created = ::mkdir(root.c_str(), 0700) == 0;
        fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return std::nullopt;
    if (created) add_first_list(fd);
    return vdir_store(fd);
}

vdir_store::vdir_store(vdir_store&& other) noexcept : m_root_fd(std::exchange(other.m_root_fd, -1)) {}

vdir_store::~vdir_store() {
    if (m_root_fd >= 0) ::close(m_root_fd);
}

store_result<std::vector<list_entry>> vdir_store::lists() const {
    using result = std::vector<list_entry>;
    dir_entries dirs = entries_of(m_root_fd, S_IFDIR);
    if (!dirs.ok) return fail<result>(store_status::failed, describe(dirs.error));

    store_result<result> out;
    for (const std::string& id : dirs.names) {
        opened_dir dir = open_dir_at(m_root_fd, id.c_str());
        if (dir.status == open_status::missing) continue;  // removed meanwhile
        if (dir.status == open_status::failed) return fail<result>(store_status::unreadable_list, id);
        file_read meta = read_file_at(dir.fd.get(), "displayname");
        if (meta.status == read_status::failed) return fail<result>(store_status::unreadable_list, id);
        std::string name = meta.status == read_status::ok ? trimmed(valid_utf8(meta.text)) : std::string();
        out.value.push_back({id, name.empty() ? valid_utf8(id) : name});
    }
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < out.value.size(); ++i) keys.emplace_back(casefolded(out.value[i].name), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const list_entry& x = out.value[a.second];
        const list_entry& y = out.value[b.second];
        return std::tie(a.first, x.name, x.id) < std::tie(b.first, y.name, y.id);
    });
    result sorted;
    for (const auto& k : keys) sorted.push_back(std::move(out.value[k.second]));
    out.value = std::move(sorted);
    return out;
}

store_result<std::vector<reminder_entry>> vdir_store::reminders(std::string_view list_id) const {
    using result = std::vector<reminder_entry>;
    if (!is_entry_name(list_id)) return fail<result>(store_status::list_not_found);
    std::string list(list_id);
    opened_dir dir = open_dir_at(m_root_fd, list.c_str());
    if (dir.status == open_status::missing) return fail<result>(store_status::list_not_found);
    if (dir.status == open_status::failed) return fail<result>(store_status::unreadable_list, list);

    dir_entries files = entries_of(dir.fd.get(), S_IFREG);
    if (!files.ok) return fail<result>(store_status::unreadable_list, list);
    std::sort(files.names.begin(), files.names.end());

    std::vector<read_slot> slots;
    read_all(dir.fd.get(), list, files.names, slots);

    store_result<result> out;
    out.value.reserve(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        read_slot& s = slots[i];
        if (s.status == read_status::missing) continue;  // deleted meanwhile: it is gone
        if (s.status == read_status::failed || s.kind == file_kind::malformed)
            return fail<result>(store_status::unreadable_file, reminder_id_of(list, files.names[i]));
        if (s.kind == file_kind::not_a_reminder) continue;
        out.value.push_back(std::move(s.entry));
    }
    std::stable_sort(out.value.begin(), out.value.end(), [](const reminder_entry& a, const reminder_entry& b) {
        double x = a.fields.creation_date.value_or(0), y = b.fields.creation_date.value_or(0);
        return x != y ? x < y : a.id < b.id;
    });
    return out;
}

namespace {

// What an edit of a reminder's file does with the content it read: its answer, or std::nullopt
// when the file changed since the read.
using file_edit = std::function<std::optional<store_result<bool>>(int dir_fd, const reminder_location& loc,
                                                                  const file_read& f)>;

// Another program may rewrite a reminder's file between our read and our rename or unlink. Its
// change must not be lost, so the edit checks the etag just before it writes (compare_with_read) and
// is redone on the new content, up to three times.
store_result<bool> with_unchanged_file(int root_fd, std::string_view reminder_id, const file_edit& edit) {
    std::optional<reminder_location> loc = parse_reminder_id(reminder_id);
    if (!loc) return fail<bool>(store_status::task_not_found);
    opened_dir dir = open_dir_at(root_fd, loc->list.c_str());
    if (dir.status == open_status::missing) return fail<bool>(store_status::task_not_found);
    if (dir.status == open_status::failed) return fail<bool>(store_status::failed, describe(dir.error));

    for (int attempt = 0; attempt < 3; ++attempt) {
        file_read f = read_file_at(dir.fd.get(), loc->href.c_str());
        if (f.status == read_status::missing) return fail<bool>(store_status::task_not_found);
        if (f.status == read_status::failed) return fail<bool>(store_status::failed, describe(f.error));
        if (std::optional<store_result<bool>> done = edit(dir.fd.get(), *loc, f)) return *done;
    }
    return fail<bool>(store_status::failed, std::string(errors::kept_changing));
}

enum class since_read { unchanged, changed, gone };

since_read compare_with_read(int dir_fd, const std::string& href, const struct stat& read) {
    struct stat now {};
    if (::fstatat(dir_fd, href.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return since_read::gone;
    return etag_of(now) == etag_of(read) ? since_read::unchanged : since_read::changed;
}

}  // namespace

store_result<bool> vdir_store::change(std::string_view reminder_id, const reminder_change& change) const {
    return with_unchanged_file(m_root_fd, reminder_id, [&](int dir_fd, const reminder_location& loc,
                                                           const file_read& f) -> std::optional<store_result<bool>> {
        if (holds_several_reminders(f.text)) return fail<bool>(store_status::several_reminders);
        change_result changed = apply_change(f.text, change, g_get_real_time() / G_USEC_PER_SEC);
        if (changed.kind == file_kind::not_a_reminder) return fail<bool>(store_status::task_not_found);
        if (changed.kind == file_kind::malformed)
            return fail<bool>(store_status::unreadable_file, reminder_id_of(loc.list, loc.href));

        temp_file temp = write_temp(dir_fd, changed.ics, &f.st);
        if (temp.name.empty()) return fail<bool>(store_status::failed, describe(temp.error));

        if (compare_with_read(dir_fd, loc.href, f.st) != since_read::unchanged) {
            ::unlinkat(dir_fd, temp.name.c_str(), 0);
            return std::nullopt;
        }
        if (::renameat(dir_fd, temp.name.c_str(), dir_fd, loc.href.c_str()) != 0) {
            int err = errno;
            ::unlinkat(dir_fd, temp.name.c_str(), 0);
            return fail<bool>(store_status::failed, describe(err));
        }
        ::fsync(dir_fd);
        return store_result<bool>{store_status::ok, true, {}};
    });
}

store_result<bool> vdir_store::remove(std::string_view reminder_id) const {
    // As for a change: what is deleted must be the reminder that was read.
    return with_unchanged_file(m_root_fd, reminder_id, [](int dir_fd, const reminder_location& loc,
                                                          const file_read& f) -> std::optional<store_result<bool>> {
        // Only a file that reads as a reminder is ours to delete: an event,
        // or a file we cannot make sense of, stays.
        file_kind kind = read_reminder(f.text).kind;
        if (kind == file_kind::not_a_reminder) return fail<bool>(store_status::task_not_found);
        if (kind == file_kind::malformed)
            return fail<bool>(store_status::unreadable_file, reminder_id_of(loc.list, loc.href));
        // Deleting the file would take the other reminders with it.
        if (holds_several_reminders(f.text)) return fail<bool>(store_status::several_reminders);

        since_read state = compare_with_read(dir_fd, loc.href, f.st);
        if (state == since_read::gone) return fail<bool>(store_status::task_not_found);
        if (state == since_read::changed) return std::nullopt;
        if (::unlinkat(dir_fd, loc.href.c_str(), 0) != 0) {
            int err = errno;
            if (err == ENOENT) return fail<bool>(store_status::task_not_found);
            return fail<bool>(store_status::failed, describe(err));
        }
        ::fsync(dir_fd);
        return store_result<bool>{store_status::ok, true, {}};
    });
}

store_result<std::string> vdir_store::create(std::string_view list_id, std::string_view title) const {
    using result = std::string;
    if (!is_entry_name(list_id)) return fail<result>(store_status::list_not_found);
    std::string list(list_id);
    opened_dir dir = open_dir_at(m_root_fd, list.c_str());
    if (dir.status == open_status::missing) return fail<result>(store_status::list_not_found);
    if (dir.status == open_status::failed) return fail<result>(store_status::failed, describe(dir.error));

    for (int attempt = 0; attempt < 3; ++attempt) {
        // A fresh UUID is safe as a file name and as a UID, so the href is
        // simply the UID.
        gchar* uuid_text = g_uuid_string_random();
        std::string uid(uuid_text);
        g_free(uuid_text);
        std::string href = uid + std::string(ics_extension);

        std::string ics = new_reminder_ics(uid, title, g_get_real_time() / G_USEC_PER_SEC);
        temp_file temp = write_temp(dir.fd.get(), ics, nullptr);
        if (temp.name.empty()) return fail<result>(store_status::failed, describe(temp.error));
        int err = link_exclusively(dir.fd.get(), temp.name, href);
        if (err == EEXIST) continue;
        if (err != 0) return fail<result>(store_status::failed, describe(err));
        ::fsync(dir.fd.get());
        return {store_status::ok, reminder_id_of(list, href), {}};
    }
    return fail<result>(store_status::failed, describe(EEXIST));
}

}  // namespace ekbridge
