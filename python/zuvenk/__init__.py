"""Participatory-budgeting elections decided by the Method of Equal Shares."""
