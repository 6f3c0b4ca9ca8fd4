// SPDX-License-Identifier: MIT
// How the host judges shares: exact copies counted once, the thresholds compared (the odd one out
// named), too few shares refused, then the check's verdict turned into its refusal, before the
// secret is interpolated.
#include "host/recovery.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dealing/bounds.h"
#include "host/dealing_transaction.h"
#include "host/guarded.h"
#include "host/host_error.h"
#include "host/notes.h"
#include "host/share_reader.h"
#include "reconstruction/duplicates.h"
#include "reconstruction/interpolation.h"
#include "verification/consistency.h"

namespace {

std::string plural(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Shares where they lie: the caller's, or a recovery's own.
struct ShareSpan {
    const quorvane_share* data;
    std::size_t count;
    const quorvane_share* begin() const { return data; }
    const quorvane_share* end() const { return data + count; }
    std::size_t size() const { return count; }
    const quorvane_share& front() const { return data[0]; }
    const quorvane_share& operator[](std::size_t i) const { return data[i]; }
};

// The shares a recovery judges: an exact copy of an earlier share (the same number, value and
// threshold, as an editor's backup is) counts once, with a note. Without copies they are the
// caller's own array, so a million shares are not held twice; with them, `kept` holds the
// others and `given` each one's position in the caller's array, for the messages.
struct DistinctShares {
    ShareSpan shares;
    WipedVector<quorvane_share> kept;
    std::vector<std::size_t> given;
    std::size_t position(std::size_t j) const { return given.empty() ? j : given[j]; }
    std::string name(const ShareNames& names, std::size_t j) const { return names(position(j)); }
};

bool sameShare(const quorvane_share& a, const quorvane_share& b) {
    return a.x == b.x && a.y == b.y && a.threshold == b.threshold;
}

// Refuses a share number given twice with different contents, naming the later of the first such
// pair.
DistinctShares distinctShares(const quorvane_share* s, std::size_t n, const ShareNames& name,
                              std::string& notes) {
    std::vector<std::size_t> copyOf(n, n);  // the earlier share an exact copy repeats
    std::size_t later = n;
    std::size_t earlier = n;
    forEachRepeatedNumber(s, n, [&](std::size_t original, std::size_t i) {
        if (sameShare(s[i], s[original])) {
            copyOf[i] = original;
        } else if (i < later) {
            later = i;
            earlier = original;
        }
    });
    if (later < n) {
        const std::string number = std::to_string(s[later].x);
        refuse(QUORVANE_E_DUPLICATE,
               name.names == nullptr
                   ? "duplicate share number " + number + " with different contents"
                   : name(later) + ": share number " + number + " is also in " + name(earlier) +
                         ", with different contents",
               static_cast<std::int64_t>(later));
    }
    DistinctShares distinct{{s, n}, {}, {}};
    if (std::all_of(copyOf.begin(), copyOf.end(), [n](std::size_t c) { return c == n; })) {
        return distinct;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (copyOf[i] == n) {
            distinct.kept.push_back(s[i]);
            distinct.given.push_back(i);
        } else if (name.names == nullptr) {
            notes += "share " + std::to_string(s[i].x) + " was given twice; counted once\n";
        } else {
            notes += name(i) + " is the same share as " + name(copyOf[i]) + "; counted once\n";
        }
    }
    distinct.shares = {distinct.kept.data(), distinct.kept.size()};
    return distinct;
}

// How many of the shares say each threshold, the most common first (ties by value).
struct ThresholdCount {
    std::int32_t value;
    std::size_t count;
};

std::vector<ThresholdCount> thresholdCounts(const ShareSpan& s) {
    std::vector<std::int32_t> sorted;
    sorted.reserve(s.size());
    for (const quorvane_share& share : s) sorted.push_back(share.threshold);
    std::sort(sorted.begin(), sorted.end());
    std::vector<ThresholdCount> counts;
    for (std::size_t k = 0; k < sorted.size();) {
        std::size_t run = k;
        while (run < sorted.size() && sorted[run] == sorted[k]) ++run;
        counts.push_back({sorted[k], run - k});
        k = run;
    }
    std::stable_sort(
        counts.begin(), counts.end(),
        [](const ThresholdCount& a, const ThresholdCount& b) { return a.count > b.count; });
    return counts;
}

// Why no share can be named the odd one out for the most common threshold `most`, or "" when
// one can: the shares that say it must be more than it and verify as one dealing without the
// others, or an edited share among them could make an intact one look odd.
std::string whyNoneIsOdd(const ShareSpan& s, const std::vector<ThresholdCount>& counts) {
    const ThresholdCount most = counts.front();
    const std::string those =
        "the " + std::to_string(most.count) + " that say " + std::to_string(most.value);
    if (counts[1].count == most.count) return "no value is the most common";
    if (most.value == 0) return those + " (unknown) cannot be checked";
    const auto t = static_cast<std::size_t>(most.value);
    if (most.count < t) return those + " are fewer than " + std::to_string(t);
    if (most.count == t) return those + " are exactly that many, none left over to check them";
    WipedVector<shareStruct> points;
    points.reserve(most.count);
    for (const quorvane_share& share : s) {
        if (share.threshold == most.value) points.push_back({share.x, share.y});
    }
    if (checkShares(points.data(), points.size(), t, true).finding == Finding::consistent)
        return "";
    return those + " are not of one dealing";
}

// "2 of the 3 share files say 4, 1 says 3": how many say what, the most common first.
std::string whoSaysWhat(const ShareSpan& s, const std::vector<ThresholdCount>& counts,
                        const ShareNames& name) {
    constexpr std::size_t kShown = 6;
    std::string said =
        std::to_string(counts.front().count) + " of the " +
        plural(s.size(), name.source == ShareSource::files ? "share file" : "share") + " say" +
        (counts.front().count == 1 ? "s " : " ") + std::to_string(counts.front().value);
    for (std::size_t k = 1; k < counts.size() && k < kShown; ++k) {
        said += ", " + std::to_string(counts[k].count) +
                (counts[k].count == 1 ? " says " : " say ") + std::to_string(counts[k].value);
    }
    if (counts.size() > kShown) said += ", " + plural(counts.size() - kShown, "other value");
    return said;
}

// Refuses thresholds that differ. The share whose threshold is not the most common one is named
// only where that is sound (whyNoneIsOdd); otherwise the message says how many say what and
// names none. Returns the shares' threshold.
std::int32_t commonThreshold(const DistinctShares& d, const ShareNames& name) {
    const ShareSpan& s = d.shares;
    const std::int32_t first = s.front().threshold;
    if (std::all_of(s.begin(), s.end(),
                    [first](const quorvane_share& share) { return share.threshold == first; })) {
        return first;
    }
    const std::vector<ThresholdCount> counts = thresholdCounts(s);
    const std::string why = whyNoneIsOdd(s, counts);
    const bool files = name.source == ShareSource::files;
    if (!why.empty()) {
        refuse(QUORVANE_E_THRESHOLD,
               std::string("the ") + (files ? "share files" : "shares") +
                   " disagree on the minimum share required: " + whoSaysWhat(s, counts, name) +
                   "; none can be told to be the odd one, since " + why);
    }
    const ThresholdCount most = counts.front();
    std::size_t odd = 0;
    while (s[odd].threshold == most.value) ++odd;
    refuse(QUORVANE_E_THRESHOLD,
           d.name(name, odd) + (files ? ": line 3" : "") + ": minimum share required is " +
               std::to_string(s[odd].threshold) + ", but " + std::to_string(most.count) +
               " of the " + plural(s.size(), files ? "share file" : "share") + " say " +
               std::to_string(most.value) + " and agree on one dealing",
           static_cast<std::int64_t>(d.position(odd)));
}

// Refuses shares no dealing writes: a share number below 1 or a negative threshold.
void requireDealtFields(const quorvane_share* s, std::size_t n, const ShareNames& name) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto index = static_cast<std::int64_t>(i);
        if (s[i].x < 1) {
            refuse(QUORVANE_E_ARGUMENT,
                   name(i) + ": share number " + std::to_string(s[i].x) +
                       " is below 1, which no dealing writes",
                   index);
        }
        if (s[i].threshold < 0) {
            refuse(QUORVANE_E_ARGUMENT,
                   name(i) + ": threshold " + std::to_string(s[i].threshold) + " is below 0",
                   index);
        }
    }
}

[[noreturn]] void refuseTooFew(const DistinctShares& d, const ShareNames& name, std::size_t t) {
    const std::size_t count = d.shares.size();
    std::string names;
    for (std::size_t j = 0; j < count && names.size() < sizeof(quorvane_error::message); ++j) {
        names += (j == 0 ? "" : ", ") + d.name(name, j);
    }
    refuse(
        QUORVANE_E_TOO_FEW,
        names + ": " + plural(count, name.source == ShareSource::files ? "share file" : "share") +
            " given, but at least " + std::to_string(t) + " are needed (Minimum share required)");
}

// The check's verdict as the refusal that says why, naming the damaged share when the verdict
// does; returns only for consistent shares.
void refuseInconsistent(const DistinctShares& d, const ShareNames& name, std::size_t t,
                        bool thresholdKnown, const ShareVerdict& verdict) {
    if (verdict.finding == Finding::consistent) return;
    const std::size_t n = d.shares.size();
    std::string why;
    std::int64_t index = -1;
    switch (verdict.finding) {
        case Finding::consistent:
            return;
        case Finding::beyondDealings:
            why = ": no dealing has a threshold above " + std::to_string(kMaxDealtThreshold) +
                  ", not " + std::to_string(t) + " (Minimum share required)";
            break;
        case Finding::noSpare:
            if (thresholdKnown) why = " (with exactly the threshold of shares none can be named)";
            break;
        case Finding::severalDamaged:
            why =
                ": at least two shares are damaged or from other dealings (leaving out any one "
                "leaves the rest inconsistent)";
            break;
        case Finding::oneDamaged:
            index = static_cast<std::int64_t>(d.position(verdict.damaged));
            why = ": " + d.name(name, verdict.damaged) + " does not fit the other " +
                  std::to_string(n - 1) +
                  ", which agree on one dealing: it is damaged or from another dealing (unless " +
                  std::to_string(n - t) + " or more of the others are)";
            break;
        case Finding::undecided:
            why = ": a share is damaged or from another dealing, and two may be, so " +
                  plural(n, "share") +
                  (thresholdKnown ? " of threshold " + std::to_string(t) : "") +
                  " cannot tell which (" + std::to_string(t + 3) +
                  " shares name a single damaged one)";
            break;
    }
    refuse(QUORVANE_E_INCONSISTENT, "shares are inconsistent" + why, index);
}

// The shares as the library's records, for the check and the recovery.
WipedVector<shareStruct> pointsOf(const ShareSpan& shares) {
    WipedVector<shareStruct> points;
    points.reserve(shares.size());
    for (const quorvane_share& share : shares) points.push_back({share.x, share.y});
    return points;
}

// With DamagedShare::leaveOut, the damaged share that `verdict` names among shares of a known
// threshold is taken out of `points` when the rest then agree (as the verdict says; checked
// again all the same): the verdict becomes theirs and its position is returned, else -1.
std::int64_t leaveOutNamed(WipedVector<shareStruct>& points, ShareVerdict& verdict,
                           const DistinctShares& d, std::size_t t, DamagedShare damaged) {
    if (damaged != DamagedShare::leaveOut || verdict.finding != Finding::oneDamaged) return -1;
    // Only a known threshold makes the verdict one that the rest can be trusted on.
    if (d.shares[0].threshold == 0) return -1;
    WipedVector<shareStruct> rest = points;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(verdict.damaged));
    const ShareVerdict restVerdict = checkShares(rest.data(), rest.size(), t, true);
    if (restVerdict.finding != Finding::consistent) return -1;
    const auto position = static_cast<std::int64_t>(d.position(verdict.damaged));
    points.swap(rest);
    verdict = restVerdict;
    return position;
}

}  // namespace

void recoverShares(const quorvane_share* s, std::size_t n, const ShareNames& name,
                   std::int64_t& secret, int& verified, std::string& notes) {
    std::int64_t leftOut = -1;
    recoverShares(s, n, name, secret, verified, notes, DamagedShare::refuse, leftOut);
}

void recoverShares(const quorvane_share* s, std::size_t n, const ShareNames& name,
                   std::int64_t& secret, int& verified, std::string& notes, DamagedShare damaged,
                   std::int64_t& leftOut) {
    if (n == 0) refuse(QUORVANE_E_ARGUMENT, "no shares given");
    requireNonNull(s, "shares");
    requireDealtFields(s, n, name);
    const DistinctShares d = distinctShares(s, n, name, notes);
    const std::size_t count = d.shares.size();
    const std::int32_t threshold = commonThreshold(d, name);
    // Threshold 0 (unknown): one polynomial of degree below the count, which nothing verifies.
    const bool thresholdKnown = threshold != 0;
    const std::size_t t =
        thresholdKnown ? static_cast<std::size_t>(threshold) : dealtDegreeBound(count);
    if (count < t) refuseTooFew(d, name, t);
    WipedVector<shareStruct> points = pointsOf(d.shares);
    ShareVerdict verdict = checkShares(points.data(), count, t, thresholdKnown);
    leftOut = leaveOutNamed(points, verdict, d, t, damaged);
    refuseInconsistent(d, name, t, thresholdKnown, verdict);
    // Consistent shares lie on a dealing's polynomial: their secret is within 32 bits.
    secret = interpolateAtZero(points.data(), points.size());
    verified = thresholdKnown && points.size() > t ? 1 : 0;
}

WipedVector<quorvane_share> readShareFiles(const char* const* paths, std::size_t count,
                                           quorvane_notes* notes, std::int32_t waitMs) {
    if (count > 0) requireNonNull(paths, "paths");
    for (std::size_t i = 0; i < count; ++i) {
        if (paths[i] == nullptr) {
            refuse(QUORVANE_E_ARGUMENT, "paths[" + std::to_string(i) + "] is NULL");
        }
    }
    // Told even when the recovery then fails: the repair has been made.
    setNotes(notes, repairFoldersOf(paths, count, waitMs < 0 ? QUORVANE_DEFAULT_WAIT_MS : waitMs));
    WipedVector<quorvane_share> shares;
    shares.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            shares.push_back(readShareFile(paths[i]));
        } catch (HostError& e) {
            e.index = static_cast<std::int64_t>(i);
            throw;
        }
    }
    return shares;
}
