"""Small elections shared by the Python tests."""

# Four voters with 10 each; P2 is funded first, then P1 (its backing equals its cost).
COUNTING = (
    ["a", "b", "c", "d"],
    ["P1", "P2"],
    {"P1": 12.0, "P2": 24.0},
    {"P1": [("a", 1), ("b", 1)], "P2": [("b", 1), ("c", 1), ("d", 1)]},
    40.0,
)
COUNTING_OUTCOME = ["P2", "P1"]

# Two voters with 8 each; utilities weight prices and charges.
WEIGHTED = (
    ["a", "b"],
    ["P1", "P2", "P3"],
    {"P1": 4.0, "P2": 12.0, "P3": 4.0},
    {"P1": [("b", 4.0)], "P2": [("a", 3.0), ("b", 1.0)], "P3": [("a", 2.0)]},
    16.0,
)
WEIGHTED_OUTCOME = ["P1", "P2"]
