// Student's t distribution: its upper tail, from the regularized incomplete beta function, and
// the quantile that tail gives, by bisection.
#include "stats/stats.h"

#include <cmath>

namespace {

const double tiny = 1e-300;

// One step of Lentz's method: the fraction's next term folded into its running numerator and
// denominator, and the factor it changes the value by.
double lentzStep(double step, double& c, double& d) {
    d = 1.0 + step * d;
    c = 1.0 + step / c;
    d = 1.0 / (std::fabs(d) < tiny ? tiny : d);
    c = std::fabs(c) < tiny ? tiny : c;
    return d * c;
}

// The continued fraction of the incomplete beta function, evaluated by Lentz's method: it
// converges quickly for x below (a + 1) / (a + b + 2), and the symmetry I_x(a, b) =
// 1 - I_(1-x)(b, a) brings every x there.
double betaFraction(double a, double b, double x) {
    const double epsilon = 1e-15;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    d = 1.0 / (std::fabs(d) < tiny ? tiny : d);
    double h = d;
    for (int m = 1; m <= 300; ++m) {
        const double m2 = 2.0 * m;
        h *= lentzStep(m * (b - m) * x / ((a + m2 - 1.0) * (a + m2)), c, d);
        const double change =
            lentzStep(-(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0)), c, d);
        h *= change;
        if (std::fabs(change - 1.0) < epsilon) {
            break;
        }
    }
    return h;
}

// I_x(a, b), the regularized incomplete beta function.
double incompleteBeta(double a, double b, double x) {
    if (x <= 0.0) {
        return 0.0;
    }
    if (x >= 1.0) {
        return 1.0;
    }
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1.0) / (a + b + 2.0)) {
        return front * betaFraction(a, b, x) / a;
    }
    return 1.0 - front * betaFraction(b, a, 1.0 - x) / b;
}

} // namespace

double studentTAbove(double t, double degrees) {
    if (std::isnan(t) || !(degrees > 0.0)) {
        return 1.0;
    }
    if (std::isinf(t)) {
        return t > 0.0 ? 0.0 : 1.0;
    }
    const double tail = 0.5 * incompleteBeta(degrees / 2.0, 0.5, degrees / (degrees + t * t));
    return t > 0.0 ? tail : 1.0 - tail;
}

namespace {

// The standard normal's quantile, by bisection on erfc: the start of the t quantile's search.
double normalQuantile(double p) {
    double low = -40.0;
    double high = 40.0;
    for (int i = 0; i < 80; ++i) {
        const double middle = (low + high) / 2.0;
        (0.5 * std::erfc(-middle / std::sqrt(2.0)) < p ? low : high) = middle;
    }
    return (low + high) / 2.0;
}

double studentTDensity(double t, double degrees) {
    return std::exp(std::lgamma((degrees + 1.0) / 2.0) - std::lgamma(degrees / 2.0) -
                    0.5 * std::log(degrees * 3.14159265358979323846) -
                    (degrees + 1.0) / 2.0 * std::log1p(t * t / degrees));
}

} // namespace

double studentTQuantile(double p, double degrees) {
    if (!(p > 0.0 && p < 1.0) || !(degrees > 0.0)) {
        return std::nan("");
    }
    // Cornish and Fisher's expansion about the normal's quantile, then Newton's steps on the
    // tail, each kept within a bracket that bisection narrows where a step would leave it: the
    // answer's tests ask for many quantiles after every case's run.
    const double z = normalQuantile(p);
    double t = z + (z * z * z + z) / (4.0 * degrees) +
               (5.0 * std::pow(z, 5) + 16.0 * z * z * z + 3.0 * z) / (96.0 * degrees * degrees);
    double low = -1e6;
    double high = 1e6;
    for (int i = 0; i < 100; ++i) {
        const double below = 1.0 - studentTAbove(t, degrees);
        const double gap = below - p;
        (gap < 0.0 ? low : high) = t;
        if (std::fabs(gap) < 1e-14 * std::max(p, 1e-300) + 1e-300) {
            break;
        }
        const double step = gap / std::max(studentTDensity(t, degrees), 1e-300);
        double next = t - step;
        if (!(next > low && next < high)) {
            next = std::fabs(high) < 1e6 && std::fabs(low) < 1e6 ? (low + high) / 2.0
                                                                 : t - std::copysign(1.0, step);
        }
        if (std::fabs(next - t) < 1e-12 * (1.0 + std::fabs(t))) {
            t = next;
            break;
        }
        t = next;
    }
    return t;
}
